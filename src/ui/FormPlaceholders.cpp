/*
 * Defines the placeholder form's pointer, which is null at first.
 */
#include "ui/FormPlaceholders.h"

FramelessWindow *Form_WAVEFILE = nullptr;
