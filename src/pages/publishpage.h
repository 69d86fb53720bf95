// The publish page: a new article written in an editable web view and published under its title.
#pragma once

void OpenPublishPage();
void ClosePublishPage();
