// The dialog's controls that Qt has no exact widget for: pictures and the icon drawn centred and
// clipped, block-style progress bars, radio buttons and check boxes that behave as Windows'
// automatic ones. Private to the Qt view.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QWidget>

namespace ui::qtview {

// A picture control (SS_BITMAP | SS_CENTERIMAGE): the image centred in the frame, clipped,
// never scaled; where the image is smaller than the frame, the rest takes the colour of its top
// left pixel. Optional thin border (WS_BORDER) and half-sunken edge (SS_SUNKEN).
class PictureWidget : public QWidget {
  public:
    PictureWidget(QWidget* parent, QImage image, bool border, bool sunken);
    const QImage& Image() const { return m_image; }
    // The part of the widget the image may paint in (inside border and edge).
    QRect ImageArea() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_image;
    bool m_border;
    bool m_sunken;
};

// A progress bar in block style, its range 16 bits wide each way; the position is kept within
// the range.
class BlockProgress : public QWidget {
  public:
    BlockProgress(QWidget* parent, bool border);
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int Pos() const { return m_pos; }
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_border;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};

// An automatic radio button that starts its own group: a click always checks it and never
// clears another one. The whole control rectangle takes the click.
class AutoRadio : public QRadioButton {
  public:
    explicit AutoRadio(QWidget* parent);

  protected:
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override;
};

// An automatic check box; the whole rectangle takes the click. With wrap set the caption wraps
// onto several lines and stands at the top (BS_MULTILINE | BS_TOP).
class AutoCheck : public QCheckBox {
  public:
    AutoCheck(QWidget* parent, bool wrap);

  protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_wrap;
};

}  // namespace ui::qtview
