// The error box of the link writer, which tests replace to answer it.
#pragma once

// Shows the error box of PlaceLink; tests replace it. Answers the old one.
using AutoLinkMessageHook = int (*)(const char* text, const char* caption);
AutoLinkMessageHook SetAutoLinkMessageHook(AutoLinkMessageHook hook);
