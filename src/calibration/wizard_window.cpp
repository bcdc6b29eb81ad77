/*
 * Turns a WizardLayout into Qt widgets and keeps them in step with the wizard's state. The
 * constructor creates one label or button per control and files it under its design name; Render
 * then walks the same layout and uses each control's binding to pick what to copy from the screen.
 * Data flows one way, from screen to widgets, while clicks leave through the callbacks given to
 * the constructor.
 */
#include "calibration/wizard_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "calibration/wizard_layout.h"

namespace quorlex {
namespace {

// An empty string stands for the application's button face, looked up at each call.
QColor ColourOf(const std::string& colour) {
  if (colour.empty()) return QApplication::palette().color(QPalette::Button);
  return QColor(QString::fromStdString(colour));
}

// The design face, else the faces nearest to its widths, else whatever sans-serif
// face the system has, at the designed size and weight.
QFont DesignFont(const WizardControl& c) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(c.pointSize);
  font.setWeight(c.bold ? QFont::Bold : QFont::Normal);
  return font;
}

// Changes the Window role alone, so the text colour stays. It shows on a label because MakeLabel
// turned on autoFillBackground; without that the palette colour would not be painted.
void SetBackground(QWidget& w, const std::string& colour) {
  QPalette palette = w.palette();
  palette.setColor(QPalette::Window, ColourOf(colour));
  w.setPalette(palette);
}

QWidget* MakeLabel(QWidget* parent, const WizardControl& c) {
  auto* label = new QLabel(QString::fromStdString(c.caption), parent);
  // Keeps Qt from guessing that a caption is rich text and dropping its leading spaces, which the
  // cautions use for indenting.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(c.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, ColourOf(c.background));
  // With no colour given, the label keeps the default text colour of its palette.
  if (!c.foreground.empty()) palette.setColor(QPalette::WindowText, ColourOf(c.foreground));
  label->setPalette(palette);
  if (c.border) {
    label->setFrameShape(QFrame::Box);
    label->setFrameShadow(QFrame::Plain);
    label->setLineWidth(1);
  }
  return label;
}

}  // namespace

// CustomizeWindowHint with only the title hint asks for a title bar without close, minimise or
// maximise buttons. The widgets are children of the window, which deletes them; controls_ merely
// points to them.
WizardWindow::WizardWindow(WizardForm form, Buttons buttons)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), form_(form) {
  const WizardLayout& layout = WizardLayoutOf(form);
  setObjectName(form == WizardForm::frmLCCal ? "frmLCCal" : "frmWSCal");
  setFixedSize(TwipsToPixels(layout.clientWidth), TwipsToPixels(layout.clientHeight));
  for (const WizardControl& c : layout.controls) {
    QWidget* w = nullptr;
    if (c.button) {
      auto* button = new QPushButton(QString::fromStdString(c.caption), this);
      // Any button not bound to Continue or Abort gets the help callback. The lambda below holds
      // its own copy, as the buttons argument is gone once the constructor returns.
      std::function<void()> onClick = c.binding == WizardBinding::Continue ? buttons.onContinue
                                      : c.binding == WizardBinding::Abort  ? buttons.onAbort
                                                                           : buttons.onHelp;
      QObject::connect(button, &QPushButton::clicked, this, [onClick] {
        if (onClick) onClick();
      });
      w = button;
    } else {
      w = MakeLabel(this, c);
    }
    w->setObjectName(QString::fromStdString(c.name));
    w->setFont(DesignFont(c));
    // Each of the four numbers is rounded by itself: a button 2779 twips wide becomes (2779 + 7) /
    // 15 = 185 pixels.
    w->setGeometry(TwipsToPixels(c.left), TwipsToPixels(c.top), TwipsToPixels(c.width), TwipsToPixels(c.height));
    controls_[c.name] = w;
  }
  // The instruction lines lie on their panel.
  for (int i = 1; i <= 9; ++i) controls_.at("lblInstLine" + std::to_string(i))->raise();
  // Linked pair by pair from the front, Help to Abort and then Abort to Continue, so that each
  // call extends the chain the last one made.
  for (std::size_t i = 1; i < layout.tabOrder.size(); ++i) {
    QWidget::setTabOrder(controls_.at(layout.tabOrder[i - 1]), controls_.at(layout.tabOrder[i]));
  }
}

QWidget* WizardWindow::Control(const std::string& name) const {
  auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

// Rewrites every bound control from the given screen, changed or not, so it can be called at any
// time and needs no earlier state. Fixed labels and the Help button are left alone.
void WizardWindow::Render(const WizardScreen& screen) {
  setWindowTitle(QString::fromStdString(screen.Caption));
  for (const WizardControl& c : WizardLayoutOf(form_).controls) {
    QWidget* w = controls_.at(c.name);
    // Null for the buttons; the text lambda is used just for bindings that the layout gives to
    // labels.
    auto* label = qobject_cast<QLabel*>(w);
    const auto text = [&](const std::string& caption) { label->setText(QString::fromStdString(caption)); };
    // The number of values depends on the form, one for the load cell and two for the scales. An
    // index past the end gives an empty text and the button face instead of a read outside the
    // list.
    const auto at = [&](const auto& list) -> std::string {
      return c.index < static_cast<int>(list.size()) ? list[c.index] : std::string();
    };
    switch (c.binding) {
      case WizardBinding::Stage: text(screen.Stages[c.index]); break;
      case WizardBinding::Lamp: SetBackground(*w, screen.Lamps[c.index]); break;
      case WizardBinding::Line: text(screen.Lines[c.index]); break;
      case WizardBinding::Value:
        text(at(screen.Values));
        SetBackground(*w, at(screen.ValueColours));
        break;
      case WizardBinding::NominalValue: text(screen.NominalValue); break;
      case WizardBinding::Continue: w->setVisible(screen.ContinueVisible); break;
      case WizardBinding::Abort: w->setVisible(screen.AbortVisible); break;
      case WizardBinding::Help:
      case WizardBinding::None: break;
    }
  }
}

// Refusing the event also makes QWidget::close() fail, so the owner has to hide or delete the
// window to be rid of it.
void WizardWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace quorlex
