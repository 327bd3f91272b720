// The script configuration's "Config" object as the Application object
// hands it out.
#pragma once

class ValObj;

// The "Config" object with one more reference, or null when there is none.
ValObj* GetConfigVarsObject();
