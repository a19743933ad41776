// ConversionPreview: the rectangle of the conversion dialog where the live
// preview shows. The pipeline's preview renderer asks it to repaint for each
// picture (queued to the window's thread); its paint handler lets the batch's
// graph draw the newest picture, or leaves the area black when there is none
// or the preview is turned off. User-interface thread only.
#pragma once

#include <QWidget>

class BatchWorker;

class ConversionPreview : public QWidget {
    Q_OBJECT
public:
    explicit ConversionPreview(QWidget* parent = nullptr);

    // The batch whose pictures are shown (not owned; may be null).
    void SetWorker(BatchWorker* worker) { m_worker = worker; }
    void SetShown(bool shown);
    bool Shown() const { return m_shown; }
    // Pictures drawn so far (tests look for a live preview).
    int PicturesPainted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BatchWorker* m_worker = nullptr;
    bool m_shown = true;
    int m_painted = 0;
};
