#include "pages/publishpage.h"

void OpenPublishPage() { }

void ClosePublishPage() { }
