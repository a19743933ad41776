// CAboutDlg: the about box ("aboutdlg.png"), opened from the Help menu's
// "About". It shows the program's version, the versions of FFmpeg and Qt it
// runs on and of libdvdread it was built against, and two links: the
// project's support page (1132) and home page (1133). Opening it makes the
// built-in home page the one the Help menu's "Home Page" opens from then on,
// whatever Set.xml gave. Dragged by any free point. Modal; user-interface
// thread only.
#pragma once

#include <string>

#include "controls/SkinnedDialog.h"

class CHyperLink;
class QLabel;

class CAboutDlg : public SkinnedDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_OK = 1014, IDC_CLOSE = 1031, IDC_TITLESTRIP = 1070, IDC_SUPPORT = 1132,
        IDC_HOMEPAGE = 1133, IDC_VERSIONS = 1135,
    };
    static constexpr const char* kSupportUrl = "https://dvdconv.example.org/support";
    static constexpr const char* kHomePageUrl = "https://dvdconv.example.org/";

    // `homePageUrl`: the program-wide home page address, set to the built-in
    // one (not owned; outlives the box; may be null).
    explicit CAboutDlg(std::u16string* homePageUrl = nullptr, QWidget* parent = nullptr);

    // "dvdconv 2.1", then the libraries' versions, one per line.
    static QString VersionText();

private:
    void CreateControls();
};
