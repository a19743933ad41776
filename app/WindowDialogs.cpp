#include "app/WindowDialogs.h"

#include "app/CProperties.h"

void WindowDialogs::Properties(const PreviewStreamInfo& info) {
    CProperties dialog(&info, owner_);
    dialog.exec();
}
