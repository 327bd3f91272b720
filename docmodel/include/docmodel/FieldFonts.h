// Whether a document carries font attributes of its own, which saving and
// scripts ask before such attributes may be lost.
#pragma once

class TavrixFields;

// 1 when some text field of the set numbered below 0xF000 has a paragraph
// whose font table is not empty, else 0.
int HasFontAttributes(TavrixFields& document);
