// CHyperLink: a text that opens an address when clicked (the about box's
// support and home-page links). Underlined, in the link colour, the visited
// colour after a click and the hover colour under the mouse; a hand cursor
// and a tool tip with the address. It takes keyboard focus; Space, Return and
// Enter open it too. Opening goes through the platform's shell opener
// (platform/win/ShellOpen.h), which tests replace. User-interface thread only.
#pragma once

#include <QColor>
#include <QCursor>
#include <QString>
#include <QWidget>

class CHyperLink : public QWidget {
    Q_OBJECT
public:
    explicit CHyperLink(QWidget* parent = nullptr, int controlId = 0);

    // The address; with an empty text the address is shown. Fits the control
    // to its text when auto-size is on, and updates the tool tip.
    void SetURL(const QString& address);
    // The address opened: the one set, else the text.
    QString GetURL() const;
    // The text shown: the one set, else the address.
    void SetText(const QString& text);
    QString Text() const;

    // Colours for a link, a visited link and the hover state; an invalid hover
    // colour takes the palette's highlight.
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover = QColor());
    void SetVisited(bool visited);
    bool GetVisited() const { return visited_; }
    // On: the control takes its text's size, keeping its left edge, or its
    // centre or right edge for centred or right alignment.
    void SetAutoSize(bool autoSize);
    bool GetAutoSize() const { return autoSize_; }
    void SetAlignment(Qt::Alignment alignment);
    void SetUnderline(bool underline);
    void SetLinkCursor(const QCursor& cursor);

    bool IsHovering() const { return hover_; }
    // The colour the text is drawn in now.
    QColor CurrentColour() const;

    int ControlId() const;

    // Opens an address with the desktop (browser, mail program). Also used by
    // the Help menu. True when the desktop accepted it; failures are traced.
    static bool OpenURL(const QString& address);

    QSize sizeHint() const override;

signals:
    // After the link was opened (or tried); carries the control id.
    void Clicked(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Activate();
    void FitToText();
    QFont LinkFont() const;

    QString url_;
    QString text_;
    QColor link_{0, 0, 255};
    QColor visitedColour_{85, 26, 139};
    QColor hoverColour_{255, 0, 0};
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool visited_ = false;
    bool hover_ = false;
    bool underline_ = true;
    bool autoSize_ = true;
};
