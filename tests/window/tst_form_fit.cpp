// Every text of the window against the room its widget gives it at the form's fixed geometry,
// measured with the font the program sets (useFormFont) and the style the window is drawn
// with. The geometry cannot change, so the font is what has to fit it.

#include "app/formfont.h"
#include "app/mainwindow.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <optional>

namespace {

// Texts the form's own geometry keeps from fitting at 8 points: each is shown as well as that
// geometry lets it be, and must really be cut (a stale entry fails). A text that spans lines
// is named with a space for each line break.
struct ForcedCut
{
    const char *widget;
    const char *text;
    const char *reason;
};

constexpr ForcedCut ForcedCuts[] = {
    {"label_7", "Разрядность датчика:",
     "two lines (\"Разрядность\", \"датчика:\") in a grid row of 23 px: the label centres "
     "their 27-px line boxes, and the lowest pixel row of the descenders of \"д\" falls one "
     "row below it"},
};

// One text as its widget draws it: the room the widget gives it and the rectangle it is drawn
// in, both in the widget's coordinates. The text is aligned in `area`, whose size may exceed
// the room by the style's padding around it.
struct Placement
{
    QString text;
    QSize size; // the text's extent in the widget's font
    QRect room; // the widest and highest it may be
    QRect area; // where the style aligns it
    Qt::Alignment alignment;
};

QSize textSize(const QWidget *widget, const QString &text, int flags)
{
    return QFontMetrics(widget->font()).size(flags, text);
}

// Labels draw their text in the contents rectangle less the margin and the indent.
std::optional<Placement> labelText(const QLabel *label)
{
    if (label->text().isEmpty())
        return std::nullopt;
    int indent = label->indent();
    if (indent < 0)
        indent =
            label->frameWidth() > 0 ? QFontMetrics(label->font()).horizontalAdvance('x') / 2 : 0;
    const int m = label->margin();
    QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (a & Qt::AlignLeft)
        room.setLeft(room.left() + indent);
    if (a & Qt::AlignRight)
        room.setRight(room.right() - indent);
    return Placement{label->text(), textSize(label, label->text(), 0), room, room, a};
}

// A push button centres its text in the style's contents rectangle, and leaves the style's
// button margin beside it (what the style adds to the text for the button's size hint).
std::optional<Placement> buttonText(const QPushButton *button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QStyle *style = button->style();
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    const QRect room = contents.adjusted(margin / 2, 0, -(margin - margin / 2), 0);
    return Placement{button->text(), textSize(button, button->text(), Qt::TextShowMnemonic), room,
                     contents, Qt::AlignCenter};
}

std::optional<Placement> checkBoxText(const QCheckBox *box)
{
    if (box->text().isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return Placement{
        box->text(), textSize(box, box->text(), Qt::TextShowMnemonic), room, room,
        QStyle::visualAlignment(box->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)};
}

// A combo box draws the current item in the style's edit field, less a pixel at each side;
// every item gets its turn there.
QVector<Placement> comboTexts(const QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect room =
        combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .adjusted(1, 0, -1, 0);
    const Qt::Alignment a =
        QStyle::visualAlignment(combo->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    QVector<Placement> texts;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        texts.append({text, textSize(combo, text, 0), room, room, a});
    }
    return texts;
}

// A spin box shows its value in the edit field, where the line edit inside keeps two pixels
// at each side; its widest value is its minimum's or its maximum's.
QVector<Placement> spinBoxTexts(const QSpinBox *spin)
{
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.frame = spin->hasFrame();
    option.buttonSymbols = spin->buttonSymbols();
    option.subControls = QStyle::SC_All;
    constexpr int LineEditMargin = 2;
    const QRect room =
        spin->style()
            ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin)
            .adjusted(LineEditMargin, 0, -LineEditMargin, 0);
    QVector<Placement> texts;
    for (const int value : {spin->minimum(), spin->maximum()}) {
        const QString text = spin->prefix() + QString::number(value) + spin->suffix();
        texts.append({text, textSize(spin, text, 0), room, room, spin->alignment()});
    }
    return texts;
}

std::optional<Placement> groupBoxTitle(const QGroupBox *box)
{
    if (box->title().isEmpty())
        return std::nullopt;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect room =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return Placement{box->title(), textSize(box, box->title(), Qt::TextShowMnemonic), room, room,
                     Qt::AlignLeft | Qt::AlignVCenter};
}

QVector<Placement> textsOf(const QWidget *w)
{
    std::optional<Placement> one;
    if (const auto *label = qobject_cast<const QLabel *>(w))
        one = labelText(label);
    else if (const auto *button = qobject_cast<const QPushButton *>(w))
        one = buttonText(button);
    else if (const auto *box = qobject_cast<const QCheckBox *>(w))
        one = checkBoxText(box);
    else if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return comboTexts(combo);
    else if (const auto *spin = qobject_cast<const QSpinBox *>(w))
        return spinBoxTexts(spin);
    else if (const auto *group = qobject_cast<const QGroupBox *>(w))
        one = groupBoxTitle(group);
    return one ? QVector<Placement>{*one} : QVector<Placement>{};
}

// Where the text's letters fall: across, its whole advance (side bearings included); down,
// from the highest to the lowest inked pixel of its lines. The line boxes reach further than
// the letters (room for accents above the capitals), and a fixed row may clip that spare room.
QRect drawnRect(const QWidget *widget, const Placement &p)
{
    const QRect box = QStyle::alignedRect(widget->layoutDirection(), p.alignment, p.size, p.area);
    const QFontMetrics fm(widget->font());
    const QStringList lines = p.text.split(QLatin1Char('\n'));
    int top = box.bottom();
    int bottom = box.top();
    for (int i = 0; i < lines.size(); ++i) {
        const int baseline = box.top() + i * fm.lineSpacing() + fm.ascent();
        const QRect ink = fm.tightBoundingRect(lines.at(i));
        if (ink.isEmpty())
            continue;
        top = std::min(top, baseline + ink.top());
        bottom = std::max(bottom, baseline + ink.bottom());
    }
    return QRect(QPoint(box.left(), top), QPoint(box.right(), std::max(top, bottom)));
}

// What keeps one text from being read whole, or nothing: too wide for its room, letters
// beyond its room's top or bottom, reaching out of its widget or of a widget around it, or
// lying under a widget created later beside it or beside one around it.
std::optional<QString> whyCut(const QWidget *widget, const Placement &p)
{
    if (p.size.width() > p.room.width())
        return QStringLiteral("needs %1 px, has %2").arg(p.size.width()).arg(p.room.width());
    const QRect drawn = drawnRect(widget, p);
    if (drawn.top() < p.room.top() || drawn.bottom() > p.room.bottom())
        return QStringLiteral("letters on rows %1..%2, room on rows %3..%4")
            .arg(drawn.top())
            .arg(drawn.bottom())
            .arg(p.room.top())
            .arg(p.room.bottom());
    const QWidget *window = widget->window();
    for (const QWidget *w = widget; w && w != window; w = w->parentWidget()) {
        const QRect inW = QRect(widget->mapTo(w, drawn.topLeft()), drawn.size());
        if (!w->rect().contains(inW))
            return QStringLiteral("reaches out of %1").arg(w->objectName());
        const QWidget *parent = w->parentWidget();
        const QRect inParent = inW.translated(w->pos());
        const QObjectList &siblings = parent->children();
        for (int i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings.at(i));
            if (above && above->isVisible() && above->geometry().intersects(inParent))
                return QStringLiteral("lies under %1").arg(above->objectName());
        }
    }
    return std::nullopt;
}

// Every text of the visible widgets that cannot be read whole, as "widget "text": why";
// the widgets whose texts were measured go to `measured`.
QStringList cutTexts(const QWidget *window, QStringList *measured = nullptr)
{
    QStringList cuts;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QVector<Placement> texts = textsOf(w);
        if (measured && !texts.isEmpty())
            *measured << w->objectName();
        for (const Placement &p : texts) {
            if (const std::optional<QString> why = whyCut(w, p))
                cuts << QStringLiteral("%1 \"%2\": %3")
                            .arg(w->objectName(),
                                 QString(p.text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                 *why);
        }
    }
    return cuts;
}

QString cutPrefix(const ForcedCut &forced)
{
    return QStringLiteral("%1 \"%2\":")
        .arg(QLatin1String(forced.widget), QString::fromUtf8(forced.text));
}

const ForcedCut *forcedBy(const QString &cut)
{
    for (const ForcedCut &forced : ForcedCuts) {
        if (cut.startsWith(cutPrefix(forced)))
            return &forced;
    }
    return nullptr;
}

// The window as the program shows it, one page of the stack current at a time.
struct ShownWindow
{
    MainWindow window;
    bool exposed = false;

    ShownWindow()
    {
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    QStackedWidget *stack() const { return window.findChild<QStackedWidget *>("MainFrame_StcWdg"); }
    void showPage(int index)
    {
        stack()->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }
    // The cut texts of both pages, each once.
    QStringList cuts(QStringList *measured = nullptr)
    {
        QStringList all;
        for (int page = 0; page < stack()->count(); ++page) {
            showPage(page);
            all << cutTexts(&window, measured);
        }
        all.removeDuplicates();
        return all;
    }
};

} // namespace

class TestFormFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fontInUse();
    void formTexts();
    void forcedCutsAreCut();
    void modelNames();
    void laterTexts_data();
    void laterTexts();
    void measuresWhatIsDrawn_data();
    void measuresWhatIsDrawn();
};

void TestFormFit::initTestCase()
{
    useFormFont();
}

// The form was laid out for a narrow font; the window must use it when it is installed (the
// package depends on it, the scripts install it).
void TestFormFit::fontInUse()
{
    const QString family = formFontFamily();
    if (!QFontDatabase().families().contains(family)) {
        const QByteArray why = "the form font " + family.toUtf8() + " is not installed";
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL(why.constData());
        QSKIP(why.constData());
    }
    QCOMPARE(QFontInfo(QApplication::font()).family(), family);
    QCOMPARE(QApplication::font().pointSizeF(), formFontPointSize());
}

void TestFormFit::formTexts()
{
    ShownWindow shown;
    QVERIFY(shown.exposed);
    QStringList measured;
    const QStringList cuts = shown.cuts(&measured);
    // Each kind of text-bearing widget, on both pages, was measured.
    for (const char *name : {"groupBox", "AutoSettings_ChkBx", "label", "ConfigMode_Btn",
                             "DeviceSel_CmbBx", "UpdInterval_SpnBx", "label_7",
                             "Settings_Baudrate_CmbBx", "Show_RefIndex_Txt", "AllPacketCntr_Txt"})
        QVERIFY2(measured.contains(QLatin1String(name)), name);
    QStringList unforced;
    for (const QString &cut : cuts) {
        const ForcedCut *forced = forcedBy(cut);
        qInfo().noquote() << "cut:" << cut
                          << (forced ? QStringLiteral("(forced by the form: %1)")
                                           .arg(QString::fromUtf8(forced->reason))
                                     : QString());
        if (!forced)
            unforced << cut;
    }
    QVERIFY2(unforced.isEmpty(), qPrintable(unforced.join(QStringLiteral("; "))));
}

void TestFormFit::forcedCutsAreCut()
{
    ShownWindow shown;
    QVERIFY(shown.exposed);
    const QStringList cuts = shown.cuts();
    for (const ForcedCut &forced : ForcedCuts) {
        const QString prefix = cutPrefix(forced);
        const bool found = std::any_of(cuts.begin(), cuts.end(),
                                       [&](const QString &cut) { return cut.startsWith(prefix); });
        QVERIFY2(found, qPrintable(prefix + QStringLiteral(" now fits: drop it from ForcedCuts")));
    }
}

// The one letter that tells the two models apart is never forced out.
void TestFormFit::modelNames()
{
    ShownWindow shown;
    QVERIFY(shown.exposed);
    const auto *combo = shown.window.findChild<QComboBox *>("DeviceSel_CmbBx");
    QVERIFY(combo);
    const QVector<Placement> texts = comboTexts(combo);
    QCOMPARE(texts.size(), 2);
    for (const Placement &p : texts) {
        const std::optional<QString> why = whyCut(combo, p);
        QVERIFY2(!why, qPrintable(p.text + ": " + why.value_or(QString())));
    }
}

// Texts the window puts in later, each in the widget that shows it.
void TestFormFit::laterTexts_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    QTest::newRow("disconnect") << "ComDeviceDisConnect_Btn"
                                << "Отключить" << 1;
    QTest::newRow("no port") << "ComDeviceList_CmbBx"
                             << "Устройства не найдены" << 1;
    QTest::newRow("mark captured") << "Show_RefIndex_Txt"
                                   << "Нуль метка захвачена" << 1;
    QTest::newRow("mark not captured") << "Show_RefIndex_Txt"
                                       << "Нуль метка не захвачена" << 1;
    // The counters are qint32.
    QTest::newRow("packets") << "AllPacketCntr_Txt"
                             << "Всего пакетов: 2147483647" << 1;
    QTest::newRow("errors") << "ErrorPacketCntr_Txt"
                            << "Из них с ошибкой: 2147483647" << 1;
}

void TestFormFit::laterTexts()
{
    QFETCH(QString, widget);
    QFETCH(QString, text);
    QFETCH(int, page);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.showPage(page);
    QWidget *w = shown.window.findChild<QWidget *>(widget);
    QVERIFY(w);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->clear();
        combo->addItem(text);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(text);
    } else {
        auto *button = qobject_cast<QPushButton *>(w);
        QVERIFY(button);
        button->setText(text);
    }
    // The labels sit in layouts, which follow a new text at the next event loop pass.
    QCoreApplication::processEvents();
    const QVector<Placement> texts = textsOf(w);
    QCOMPARE(texts.size(), 1);
    const std::optional<QString> why = whyCut(w, texts.first());
    QVERIFY2(!why, qPrintable(why.value_or(QString())));
}

// The measurement itself: a text one pixel wider than its room, a text its neighbour covers
// and a text its parent clips are each caught; the same text in room enough passes.
void TestFormFit::measuresWhatIsDrawn_data()
{
    QTest::addColumn<QRect>("labelGeometry");
    QTest::addColumn<QRect>("coverGeometry"); // a later sibling; empty for none
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("why");
    QTest::newRow("room enough") << QRect(0, 0, 200, 30) << QRect() << false << QString();
    QTest::newRow("one pixel short") << QRect(0, 0, -1, 30) << QRect() << true << "needs";
    QTest::newRow("covered") << QRect(0, 0, 200, 30) << QRect(10, 0, 20, 30) << true
                             << "lies under";
    QTest::newRow("neighbour beside")
        << QRect(0, 0, 200, 30) << QRect(199, 0, 20, 30) << false << QString();
    QTest::newRow("clipped by the parent")
        << QRect(100, 0, 200, 30) << QRect() << true << "reaches out of";
}

void TestFormFit::measuresWhatIsDrawn()
{
    QFETCH(QRect, labelGeometry);
    QFETCH(QRect, coverGeometry);
    QFETCH(bool, cut);
    QFETCH(QString, why);
    QWidget window;
    window.resize(400, 100);
    QWidget parent(&window);
    parent.setObjectName("parent");
    parent.setGeometry(0, 0, 150, 100);
    QLabel label(QStringLiteral("Конфигурирование"), &parent);
    label.setObjectName("label");
    const int width = label.fontMetrics().size(0, label.text()).width();
    if (labelGeometry.width() < 0) // exactly one pixel too narrow
        labelGeometry.setWidth(width - 1);
    QVERIFY(width < 150 - 1);
    label.setGeometry(labelGeometry);
    QLabel cover(QStringLiteral("x"), &parent);
    cover.setObjectName("cover");
    cover.setGeometry(coverGeometry);
    cover.setVisible(!coverGeometry.isEmpty());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList cuts = cutTexts(&window);
    const QString labelCut = cuts.filter(QStringLiteral("label \"")).value(0);
    QCOMPARE(!labelCut.isEmpty(), cut);
    if (cut)
        QVERIFY2(labelCut.contains(why), qPrintable(labelCut));
}

ZEMRA_TEST_MAIN_WIDGETS(TestFormFit)
#include "tst_form_fit.moc"
