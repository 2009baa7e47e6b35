/*
 * Runs the open-picture dialog, loads the chosen file into a TQVImage, and copies its bitmap into
 * picture reduced to the sign's colours.
 */
#include "signsoft/editors/picture_picker.h"

#include <exception>

#include "platform/ui/dialog_hook.h"
#include "signsoft/base/program_info.h"
#include "signsoft/editors/qv_image.h"
#include "signsoft/editors/qv_open_dialog.h"
#include "signsoft/sign/sign_bitmaps.h"

bool PickSignPicture(QWidget* owner, platform::Bitmap& picture) {
    TQVOpenDialog dialog(owner);
    dialog.PreviewAnimation = false;
    if (!dialog.Execute()) return false;
    TQVImage image;
    try {
        image.SetPicture(dialog.FileName);
    } catch (const std::exception& e) {
        // A load failure is reported with the exception's text, and picture is left unchanged.
        platform::MessageBox(owner, e.what(), GetAppTitle(), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    image.StopPlay();
    const platform::Bitmap& loaded = image.Bitmap();
    // A zero-sized result is refused silently, without a message.
    if (loaded.Width() == 0 || loaded.Height() == 0) return false;
    picture = loaded;
    ReduceToSignColors(picture);
    return true;
}
