#include "platform/dialog.h"

void RunIPDialog()
{
}
