#include "ui/FormPlaceholders.h"

FramelessWindow *Form_download = nullptr;
FramelessWindow *Form_WAVEFILE = nullptr;
