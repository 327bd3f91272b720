#include "viewer/Viewer.h"

void Viewer::RefreshContents() {}
void Viewer::InsertHeading() {}
