// What the main window's tests share: one QApplication, a settings folder of
// their own (XDG_CONFIG_HOME), a recording message service and shell opener,
// and file choosers and dialogs that answer instead of the real ones.
#pragma once

#include <QApplication>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/IFileChooser.h"
#include "app/IMainWindowDialogs.h"
#include "platform/win/MessageService.h"
#include "platform/win/ShellOpen.h"
#include "platform/win/SystemShutdown.h"
#include "platform/win/ScopedEnv.h"
#include "platform/win/TestFiles.h"

// The window tests' QApplication, made by their main() (MainWindowTest.cpp)
// so that it goes before Qt's own statics at exit.
inline QApplication& TestApp() { return *static_cast<QApplication*>(QApplication::instance()); }

// Answers the choosers with what the test put in; counts the questions.
class ScriptedChooser : public IFileChooser {
public:
    QString folder, file;
    int item = -1;
    QStringList asked; // titles of the choosers shown
    QStringList offered; // labels of the last ChooseItem

    QString ChooseFolder(QWidget*, const QString& title, const QString&) override {
        asked << title;
        return folder;
    }
    QString ChooseFile(QWidget*, const QString& title) override {
        asked << title;
        return file;
    }
    int ChooseItem(QWidget*, const QString& title, const QString&, const QStringList& labels) override {
        asked << title;
        offered = labels;
        return item;
    }
};

// Records what the window hands to its dialogs.
class RecordingDialogs : public IMainWindowDialogs {
public:
    struct EditCall {
        int titleIndex;
        EditPage page;
    };
    std::vector<EditCall> edits;
    std::vector<ConversionRequest> conversions;
    int abouts = 0;
    PictureSettings editResult; // what the edit "dialog" leaves in the task
    bool changePicture = false;

    void Edit(ConvertTask& task, const EncodeParams&, EditPage page) override {
        edits.push_back({task.titleIndex, page});
        if (changePicture) task.picture = editResult;
    }
    void About(std::u16string&) override { ++abouts; }
    std::vector<PreviewStreamInfo> properties; // what each Properties call showed
    void Properties(const PreviewStreamInfo& info) override { properties.push_back(info); }
    void Convert(const ConversionRequest& request) override { conversions.push_back(request); }
};

class RecordingShutdown : public ISystemShutdown {
public:
    explicit RecordingShutdown(int* calls) : calls_(calls) {}
    bool PowerOff() override {
        ++*calls_;
        return true;
    }

private:
    int* calls_;
};

class RecordingOpener : public IShellOpener {
public:
    explicit RecordingOpener(std::vector<std::string>* opened) : opened_(opened) {}
    bool Open(const std::string& target) override {
        opened_->push_back(target);
        return true;
    }

private:
    std::vector<std::string>* opened_;
};

// Messages and shell requests recorded for a test's life; settings in a
// folder of its own.
class WindowTestEnvironment {
public:
    WindowTestEnvironment()
        : config_(), xdg_("XDG_CONFIG_HOME", config_.path().string()) {
        TestApp();
        previousSink_ = MessageService::SetSink(
            [this](MessageKind, const std::string& text) { messages.push_back(text); });
        previousOpener_ = SetShellOpener(std::make_unique<RecordingOpener>(&opened));
        previousShutdown_ = SetSystemShutdown(std::make_unique<RecordingShutdown>(&shutdowns));
        previousAsker_ = MessageService::SetAsker([this](const std::string& text) {
            questions.push_back(text);
            return answer;
        });
    }
    ~WindowTestEnvironment() {
        MessageService::SetSink(previousSink_);
        MessageService::SetAsker(previousAsker_);
        SetShellOpener(std::move(previousOpener_));
        SetSystemShutdown(std::move(previousShutdown_));
    }
    const std::filesystem::path& ConfigFolder() const { return config_.path(); }

    std::vector<std::string> messages;
    std::vector<std::string> opened;
    std::vector<std::string> questions; // yes/no questions asked
    bool answer = true;                 // the answer to each
    int shutdowns = 0;                  // power-off requests

private:
    TempFolder config_;
    ScopedEnv xdg_;
    MessageService::Sink previousSink_;
    MessageService::Asker previousAsker_;
    std::unique_ptr<IShellOpener> previousOpener_;
    std::unique_ptr<ISystemShutdown> previousShutdown_;
};
