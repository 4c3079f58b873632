// The main window form: every element of the record with its class, name, parent, placement and
// set-up properties, every text and fixed list; then the window as the constructor leaves it.

#include "app/mainwindow.h"
#include "app/mainwindowform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------------------------
// The member table of the form, in declaration and creation order.

enum class Place
{
    CentralWidget, // central widget of the window
    Geometry,      // absolutely placed: x, y, w, h in the parent
    LayoutOf,      // the layout of the container widget `in`
    BoxItem,       // item a (counted from 1) of box layout `in`
    GridCell,      // cell a, b of grid layout `in`
    Page,          // page a of stacked widget `in`
};

// Which of a to d count depends on place: Geometry uses all four, GridCell two, BoxItem and Page
// one, and the rest stay 0. For CentralWidget and Geometry `in` stays null, because
// Element::parent already names the parent.
struct Placement
{
    Place place;
    const char *in = nullptr;
    int a = 0, b = 0, c = 0, d = 0;
};

// An aggregate with default member values: naming only the place leaves `in` null and the four
// numbers 0.
constexpr Placement central()
{
    return {Place::CentralWidget};
}
constexpr Placement geometry(int x, int y, int w, int h)
{
    return {Place::Geometry, nullptr, x, y, w, h};
}
constexpr Placement layoutOf(const char *widget)
{
    return {Place::LayoutOf, widget};
}
// n counts from 1, so elements() subtracts one before it asks the layout: item("verticalLayout",
// 2) is looked up with itemAt(1).
constexpr Placement item(const char *layout, int n)
{
    return {Place::BoxItem, layout, n};
}
// Row and column count from 0, unlike the position in item(), and go to itemAtPosition unchanged.
constexpr Placement cell(const char *layout, int row, int column)
{
    return {Place::GridCell, layout, row, column};
}
// The index counts from 0, as QStackedWidget::widget takes it: page_2 is index 1.
constexpr Placement page(const char *stack, int index)
{
    return {Place::Page, stack, index};
}

struct Element
{
    // Serves twice: as the key into recordMembers and as the object name expected on the created
    // object. Spacers have no object name, so for them it is the key only.
    const char *name;
    // Compared exactly with the object's meta-object class, so a subclass would not match. The
    // value "QSpacerItem" is the switch by which the tests tell spacers from objects, and it is
    // also the key for freshInstance.
    const char *className;
    // A null here is not a claim that the finished object has no parent. Pages and nested layouts
    // are taken over by the stack or the outer layout when added, and the placement check looks at
    // that owner.
    const char *parent; // passed at creation; nullptr when created without a parent
    Placement placement;
};

// The window has no object name of its own in the fixture, so the form names it.
constexpr char Window[] = "MainWindow";

// The order of the rows is itself tested: row i must sit at byte i * sizeof(void *) of
// MainWindowForm, and the focus chain and the child lists must follow the same sequence. That is
// why label_6 stands before label_5 although its grid row is lower down. A new element goes here
// at the position it has in the record, and needs an entry in recordMembers too.
constexpr Element MemberTable[] = {
    {"centralWidget", "QWidget", Window, central()},
    {"groupBox", "QGroupBox", "centralWidget", geometry(30, 20, 581, 111)},
    {"verticalLayoutWidget", "QWidget", "groupBox", geometry(10, 20, 565, 84)},
    {"verticalLayout", "QVBoxLayout", "verticalLayoutWidget", layoutOf("verticalLayoutWidget")},
    {"horizontalLayout", "QHBoxLayout", nullptr, item("verticalLayout", 1)},
    {"ComDeviceList_CmbBx", "QComboBox", "verticalLayoutWidget", item("horizontalLayout", 1)},
    {"horizontalSpacer", "QSpacerItem", nullptr, item("horizontalLayout", 2)},
    {"ComDeviceRefresh_Btn", "QPushButton", "verticalLayoutWidget", item("horizontalLayout", 3)},
    {"ComDeviceDisConnect_Btn", "QPushButton", "verticalLayoutWidget", item("horizontalLayout", 4)},
    {"AutoSettings_ChkBx", "QCheckBox", "verticalLayoutWidget", item("verticalLayout", 2)},
    {"Settings_Lay", "QHBoxLayout", nullptr, item("verticalLayout", 3)},
    {"label", "QLabel", "verticalLayoutWidget", item("Settings_Lay", 1)},
    {"DeviceAddress_SpnBx", "QSpinBox", "verticalLayoutWidget", item("Settings_Lay", 2)},
    {"horizontalSpacer_2", "QSpacerItem", nullptr, item("Settings_Lay", 3)},
    {"label_2", "QLabel", "verticalLayoutWidget", item("Settings_Lay", 4)},
    {"ComSpeed_SpnBx", "QSpinBox", "verticalLayoutWidget", item("Settings_Lay", 5)},
    {"horizontalSpacer_3", "QSpacerItem", nullptr, item("Settings_Lay", 6)},
    {"label_3", "QLabel", "verticalLayoutWidget", item("Settings_Lay", 7)},
    {"Parity_CmbBx", "QComboBox", "verticalLayoutWidget", item("Settings_Lay", 8)},
    {"horizontalSpacer_4", "QSpacerItem", nullptr, item("Settings_Lay", 9)},
    {"label_4", "QLabel", "verticalLayoutWidget", item("Settings_Lay", 10)},
    {"StopBits_CmbBx", "QComboBox", "verticalLayoutWidget", item("Settings_Lay", 11)},
    {"ConfigMode_Btn", "QPushButton", "centralWidget", geometry(30, 150, 121, 23)},
    {"WorkMode_Btn", "QPushButton", "centralWidget", geometry(140, 150, 121, 23)},
    {"groupBox_2", "QGroupBox", "centralWidget", geometry(30, 180, 581, 251)},
    {"MainFrame_StcWdg", "QStackedWidget", "groupBox_2", geometry(10, 10, 561, 231)},
    {"page", "QWidget", nullptr, page("MainFrame_StcWdg", 0)},
    {"Settings_Set_Btn", "QPushButton", "page", geometry(120, 110, 111, 23)},
    {"gridLayoutWidget", "QWidget", "page", geometry(20, 20, 211, 80)},
    {"gridLayout", "QGridLayout", "gridLayoutWidget", layoutOf("gridLayoutWidget")},
    {"label_6", "QLabel", "gridLayoutWidget", cell("gridLayout", 1, 0)},
    {"label_5", "QLabel", "gridLayoutWidget", cell("gridLayout", 0, 0)},
    {"Settings_DevAddr_SpnBx", "QSpinBox", "gridLayoutWidget", cell("gridLayout", 0, 2)},
    {"horizontalSpacer_5", "QSpacerItem", nullptr, cell("gridLayout", 1, 1)},
    {"horizontalSpacer_6", "QSpacerItem", nullptr, cell("gridLayout", 0, 1)},
    {"Settings_Baudrate_CmbBx", "QComboBox", "gridLayoutWidget", cell("gridLayout", 1, 2)},
    {"label_7", "QLabel", "gridLayoutWidget", cell("gridLayout", 2, 0)},
    {"horizontalSpacer_7", "QSpacerItem", nullptr, cell("gridLayout", 2, 1)},
    {"Settings_SensBitness_SpnBx", "QSpinBox", "gridLayoutWidget", cell("gridLayout", 2, 2)},
    {"page_2", "QWidget", nullptr, page("MainFrame_StcWdg", 1)},
    {"gridLayoutWidget_2", "QWidget", "page_2", geometry(0, 10, 561, 211)},
    {"gridLayout_2", "QGridLayout", "gridLayoutWidget_2", layoutOf("gridLayoutWidget_2")},
    {"label_10", "QLabel", "gridLayoutWidget_2", cell("gridLayout_2", 4, 0)},
    {"label_8", "QLabel", "gridLayoutWidget_2", cell("gridLayout_2", 0, 0)},
    {"label_9", "QLabel", "gridLayoutWidget_2", cell("gridLayout_2", 2, 0)},
    {"Show_Abs_LcdNmb", "QLCDNumber", "gridLayoutWidget_2", cell("gridLayout_2", 1, 0)},
    {"Show_Otn_Lcd_Nmb", "QLCDNumber", "gridLayoutWidget_2", cell("gridLayout_2", 3, 0)},
    {"Show_Ref_Nmb", "QLCDNumber", "gridLayoutWidget_2", cell("gridLayout_2", 5, 0)},
    {"horizontalLayout_4", "QHBoxLayout", nullptr, cell("gridLayout_2", 7, 0)},
    {"Show_RefIndex_Txt", "QLabel", "gridLayoutWidget_2", item("horizontalLayout_4", 1)},
    {"RefSearchStart_Btn", "QPushButton", "gridLayoutWidget_2", item("horizontalLayout_4", 2)},
    {"groupBox_3", "QGroupBox", "centralWidget", geometry(30, 450, 581, 61)},
    {"horizontalLayoutWidget_3", "QWidget", "groupBox_3", geometry(10, 20, 561, 31)},
    {"horizontalLayout_3", "QHBoxLayout", "horizontalLayoutWidget_3",
     layoutOf("horizontalLayoutWidget_3")},
    {"AllPacketCntr_Txt", "QLabel", "horizontalLayoutWidget_3", item("horizontalLayout_3", 1)},
    {"horizontalSpacer_8", "QSpacerItem", nullptr, item("horizontalLayout_3", 2)},
    {"ErrorPacketCntr_Txt", "QLabel", "horizontalLayoutWidget_3", item("horizontalLayout_3", 3)},
    {"horizontalSpacer_9", "QSpacerItem", nullptr, item("horizontalLayout_3", 4)},
    {"ClrPacketCntrs_Btn", "QPushButton", "horizontalLayoutWidget_3",
     item("horizontalLayout_3", 5)},
    {"DeviceSel_CmbBx", "QComboBox", "centralWidget", geometry(540, 150, 71, 22)},
    {"label_12", "QLabel", "centralWidget", geometry(470, 150, 71, 21)},
    {"label_13", "QLabel", "centralWidget", geometry(280, 150, 121, 20)},
    {"UpdInterval_SpnBx", "QSpinBox", "centralWidget", geometry(400, 150, 51, 22)},
};
// Fails the build when a row is added or dropped without a matching change of the count. That the
// names agree with the record is checked at run time, in recordOrder.
static_assert(std::size(MemberTable) == 63, "the form has 63 elements");

// ---------------------------------------------------------------------------------------------
// The record, reached by member name.

struct Member
{
    // Byte position of the pointer inside MainWindowForm, which recordOrder compares with the row
    // number times the pointer size.
    std::size_t offset = 0;
    // For an element made by the form, one of the two pointers is set and the other is null. Both
    // are null in a default Member, which is what the hash returns for an unknown name.
    QObject *object = nullptr;     // every element but the spacers
    QSpacerItem *spacer = nullptr; // the spacers, which are no QObjects
};

// The static type of the form's pointer picks the overload: widgets and layouts convert to
// QObject, while QSpacerItem does not and falls to the overload below. The conversion needs the
// complete class, hence the includes of the widget headers.
Member member(std::size_t offset, QObject *object)
{
    return {offset, object, nullptr};
}
Member member(std::size_t offset, QSpacerItem *spacer)
{
    return {offset, nullptr, spacer};
}

// The form's record must stay a plain block of pointers for offsetof to name its members.
static_assert(std::is_standard_layout_v<MainWindowForm>);

// Expands to one brace pair of a hash initialiser: the member's name as key, its offset and its
// present pointer as value. It reads a variable that must be called `form`, and a misspelt member
// does not compile.
#define ZEMRA_MEMBER(m)                                                                            \
    {                                                                                              \
        QByteArrayLiteral(#m), member(offsetof(MainWindowForm, m), form.m)                         \
    }

// Copies the pointers as they are at the time of the call, so it must run after setupForm has
// filled the record. A name left out or entered twice makes the hash smaller than MemberTable,
// which recordOrder notices by comparing the sizes.
QHash<QByteArray, Member> recordMembers(MainWindowForm &form)
{
    return {
        ZEMRA_MEMBER(centralWidget),
        ZEMRA_MEMBER(groupBox),
        ZEMRA_MEMBER(verticalLayoutWidget),
        ZEMRA_MEMBER(verticalLayout),
        ZEMRA_MEMBER(horizontalLayout),
        ZEMRA_MEMBER(ComDeviceList_CmbBx),
        ZEMRA_MEMBER(horizontalSpacer),
        ZEMRA_MEMBER(ComDeviceRefresh_Btn),
        ZEMRA_MEMBER(ComDeviceDisConnect_Btn),
        ZEMRA_MEMBER(AutoSettings_ChkBx),
        ZEMRA_MEMBER(Settings_Lay),
        ZEMRA_MEMBER(label),
        ZEMRA_MEMBER(DeviceAddress_SpnBx),
        ZEMRA_MEMBER(horizontalSpacer_2),
        ZEMRA_MEMBER(label_2),
        ZEMRA_MEMBER(ComSpeed_SpnBx),
        ZEMRA_MEMBER(horizontalSpacer_3),
        ZEMRA_MEMBER(label_3),
        ZEMRA_MEMBER(Parity_CmbBx),
        ZEMRA_MEMBER(horizontalSpacer_4),
        ZEMRA_MEMBER(label_4),
        ZEMRA_MEMBER(StopBits_CmbBx),
        ZEMRA_MEMBER(ConfigMode_Btn),
        ZEMRA_MEMBER(WorkMode_Btn),
        ZEMRA_MEMBER(groupBox_2),
        ZEMRA_MEMBER(MainFrame_StcWdg),
        ZEMRA_MEMBER(page),
        ZEMRA_MEMBER(Settings_Set_Btn),
        ZEMRA_MEMBER(gridLayoutWidget),
        ZEMRA_MEMBER(gridLayout),
        ZEMRA_MEMBER(label_6),
        ZEMRA_MEMBER(label_5),
        ZEMRA_MEMBER(Settings_DevAddr_SpnBx),
        ZEMRA_MEMBER(horizontalSpacer_5),
        ZEMRA_MEMBER(horizontalSpacer_6),
        ZEMRA_MEMBER(Settings_Baudrate_CmbBx),
        ZEMRA_MEMBER(label_7),
        ZEMRA_MEMBER(horizontalSpacer_7),
        ZEMRA_MEMBER(Settings_SensBitness_SpnBx),
        ZEMRA_MEMBER(page_2),
        ZEMRA_MEMBER(gridLayoutWidget_2),
        ZEMRA_MEMBER(gridLayout_2),
        ZEMRA_MEMBER(label_10),
        ZEMRA_MEMBER(label_8),
        ZEMRA_MEMBER(label_9),
        ZEMRA_MEMBER(Show_Abs_LcdNmb),
        ZEMRA_MEMBER(Show_Otn_Lcd_Nmb),
        ZEMRA_MEMBER(Show_Ref_Nmb),
        ZEMRA_MEMBER(horizontalLayout_4),
        ZEMRA_MEMBER(Show_RefIndex_Txt),
        ZEMRA_MEMBER(RefSearchStart_Btn),
        ZEMRA_MEMBER(groupBox_3),
        ZEMRA_MEMBER(horizontalLayoutWidget_3),
        ZEMRA_MEMBER(horizontalLayout_3),
        ZEMRA_MEMBER(AllPacketCntr_Txt),
        ZEMRA_MEMBER(horizontalSpacer_8),
        ZEMRA_MEMBER(ErrorPacketCntr_Txt),
        ZEMRA_MEMBER(horizontalSpacer_9),
        ZEMRA_MEMBER(ClrPacketCntrs_Btn),
        ZEMRA_MEMBER(DeviceSel_CmbBx),
        ZEMRA_MEMBER(label_12),
        ZEMRA_MEMBER(label_13),
        ZEMRA_MEMBER(UpdInterval_SpnBx),
    };
}

#undef ZEMRA_MEMBER

// A plain QMainWindow furnished by setupForm, as the window constructor does it.
struct FormFixture
{
    // Parent of the whole widget tree, so the created widgets go when the fixture goes. The two
    // members below hold plain pointers into that tree and must not be used after it.
    QMainWindow window;
    MainWindowForm form;
    QHash<QByteArray, Member> members;

    // With no argument the window gets a null name, and setupForm then calls it "MainWindow", the
    // name that the tables use as Window.
    explicit FormFixture(const QString &windowName = QString())
    {
        // Has to come before setupForm, which names the window only if it has no name yet;
        // windowName() tests both cases.
        window.setObjectName(windowName);
        form.setupForm(&window);
        // Comes last, since the pointers it copies are set by setupForm.
        members = recordMembers(form);
    }

    // The window is not in the record, so its name is answered here. The cast is needed because a
    // const fixture sees a const window, while callers want a QObject they can change. An unknown
    // name or a spacer gives null, which the tests catch with QVERIFY.
    QObject *object(const QByteArray &name) const
    {
        return name == Window ? const_cast<QMainWindow *>(&window) : members.value(name).object;
    }
    // Null when the name is unknown or the object is of another class; a base class works too, so
    // get<QBoxLayout> accepts both horizontal and vertical layouts.
    template <typename T> T *get(const QByteArray &name) const
    {
        return qobject_cast<T *>(object(name));
    }
};

// Whether layout item `item` is the element `m`.
bool holds(QLayoutItem *item, const Member &m)
{
    // itemAt and itemAtPosition return null for a position that holds nothing. Answering false
    // turns a missing item into a failed check and not into a crash.
    if (!item)
        return false;
    // Compares identity, not kind: another spacer of the same size at this position does not
    // count.
    if (m.spacer)
        return item->spacerItem() == m.spacer;
    if (auto *w = qobject_cast<QWidget *>(m.object))
        return item->widget() == w;
    if (auto *l = qobject_cast<QLayout *>(m.object))
        return item->layout() == l;
    // Reached when m holds neither a spacer nor an object, as for a name missing from the record,
    // so an unknown element matches no item.
    return false;
}

// A style whose own layout spacing and margins are far from 6 and 0, so that a layout left at the
// style's defaults cannot pass for one that the form set up.
class WideLayoutStyle : public QProxyStyle
{
public:
    // Answers 17 for the two spacings and the four margins and passes every other metric on, so
    // controls otherwise keep the look of the base style. A layout whose spacing was never set
    // would read 17 where layouts() expects 6.
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        switch (metric) {
        case PM_LayoutHorizontalSpacing:
        case PM_LayoutVerticalSpacing:
        case PM_LayoutLeftMargin:
        case PM_LayoutTopMargin:
        case PM_LayoutRightMargin:
        case PM_LayoutBottomMargin:
            return 17;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

// Logs the translation requests and marks what it translates, so a text that did not pass
// through translate with the context "MainWindow" stays unmarked.
class MarkingTranslator : public QTranslator
{
public:
    // Mutable because QTranslator::translate is const and the log has to grow inside it.
    mutable QStringList requests;
    mutable int disambiguated = 0;

    // Nothing is loaded into this translator, so the inherited answer would be true, and
    // installTranslator returns false for an empty translator. The override lets the QVERIFY
    // around the installation pass.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int) const override
    {
        // A null string means "no translation here", so Qt falls back to the source text. Requests
        // from other contexts, such as Qt's own, stay out of the log.
        if (qstrcmp(context, "MainWindow") != 0)
            return QString();
        requests << QString::fromUtf8(sourceText);
        // A null pointer means that the caller gave no disambiguation; an empty but non-null one
        // would be counted.
        if (disambiguation)
            ++disambiguated;
        return marked(QString::fromUtf8(sourceText));
    }
    // "Адрес:" becomes "«Адрес:»". An empty text stays empty, which is what the tests need for the
    // empty title of groupBox_2.
    static QString marked(const QString &text)
    {
        return text.isEmpty() ? text : QStringLiteral("«%1»").arg(text);
    }
};

// The texts in the order retranslateForm sets them. A list's items follow its name.
struct Text
{
    const char *element;
    // Null for a combo box with a fixed list. Its text is null as well, so readers of the table
    // test property before they touch text.
    const char *property;
    const char *text;
};

// A row with a null property stands for all items of that list: after the text of label_3 the
// requests "no", "even" and "odd" are expected, then the text of label_4. Line breaks and trailing
// blanks belong to the text, as in the caption of label_2, and are compared exactly.
const Text textTable[] = {
    {Window, "windowTitle", "ZEMRA Modbus"},
    {"groupBox", "title", "Соединение"},
    {"ComDeviceRefresh_Btn", "text", "Обновить"},
    {"ComDeviceDisConnect_Btn", "text", "Подключить"},
    {"AutoSettings_ChkBx", "text", "автозаполнение настроек"},
    {"label", "text", "Адрес\nустройства:"},
    {"label_2", "text", "Скорость\nпередачи: "},
    {"label_3", "text", "Контроль\nчетности:"},
    {"Parity_CmbBx", nullptr, nullptr},
    {"label_4", "text", "Стоп\nбиты:"},
    {"StopBits_CmbBx", nullptr, nullptr},
    {"ConfigMode_Btn", "text", "Конфигурирование"},
    {"WorkMode_Btn", "text", "Работа"},
    {"groupBox_2", "title", ""},
    {"Settings_Set_Btn", "text", "Записать"},
    {"label_6", "text", "Скорость (Кбит/с):"},
    {"label_5", "text", "Адрес:"},
    {"Settings_Baudrate_CmbBx", nullptr, nullptr},
    {"label_7", "text", "Разрядность\nдатчика:"},
    {"label_10", "text", "Последняя нуль метка:"},
    {"label_8", "text", "Абсолютная координата:"},
    {"label_9", "text", "Относительная координата:"},
    {"Show_RefIndex_Txt", "text", "Нуль метка не захвачена"},
    {"RefSearchStart_Btn", "text", "Захватить"},
    {"groupBox_3", "title", "Ошибки связи"},
    {"AllPacketCntr_Txt", "text", "Всего пакетов:"},
    {"ErrorPacketCntr_Txt", "text", "Из них с ошибкой:"},
    {"ClrPacketCntrs_Btn", "text", "Сбросить"},
    {"DeviceSel_CmbBx", nullptr, nullptr},
    {"label_12", "text", "Устройство:"},
    {"label_13", "text", "Интервал опроса (мс):"},
};

// The four fixed lists; the index of an item is what the rest of the program maps.
QHash<QByteArray, QStringList> fixedListItems()
{
    // The entries are not in numeric order: "1.5" has index 2 and "9,6" has index 5, after "76,8".
    // Sorting a list would move the indexes.
    return {
        {"Parity_CmbBx", {"no", "even", "odd"}},
        {"StopBits_CmbBx", {"1", "2", "1.5"}},
        {"Settings_Baudrate_CmbBx", {"19,2", "28,8", "38,4", "57,6", "76,8", "9,6"}},
        {"DeviceSel_CmbBx", {"ЗЕМРА-А", "ЗЕМРА-Б"}},
    };
}

// Properties that set-up gives a value beyond object name, parent, placement and texts.
struct SetUp
{
    const char *element;
    const char *property;
    // A QVariant, so one table can hold numbers, flags and size policies and be compared directly
    // with QObject::property.
    QVariant value;
};

// Used from two sides: setUpProperties checks that each listed value is there, and noOtherProperty
// lets only the listed properties differ from the toolkit's defaults. A property newly set in the
// form therefore has to be added here, or noOtherProperty fails for that element.
QVector<SetUp> setUpTable()
{
    const QVariant fixedPolicy =
        QVariant::fromValue(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    // The rows with value 1 follow from the ranges: a new spin box holds 0, and a minimum of 1
    // lifts it to 1. They must still be listed, because 1 differs from the 0 of a fresh spin box.
    return {
        {"ComDeviceList_CmbBx", "currentIndex", -1},
        {"ComDeviceRefresh_Btn", "sizePolicy", fixedPolicy},
        {"ComDeviceDisConnect_Btn", "sizePolicy", fixedPolicy},
        {"AutoSettings_ChkBx", "checked", true},
        {"DeviceAddress_SpnBx", "minimum", 1},
        {"DeviceAddress_SpnBx", "maximum", 247},
        {"DeviceAddress_SpnBx", "value", 1},
        {"ComSpeed_SpnBx", "minimum", 1},
        {"ComSpeed_SpnBx", "maximum", 5000000},
        {"ComSpeed_SpnBx", "value", 1},
        {"Parity_CmbBx", "currentIndex", 0},
        {"StopBits_CmbBx", "currentIndex", 0},
        {"MainFrame_StcWdg", "currentIndex", 1},
        {"Settings_DevAddr_SpnBx", "minimum", 1},
        {"Settings_DevAddr_SpnBx", "maximum", 247},
        {"Settings_DevAddr_SpnBx", "value", 1},
        {"Settings_Baudrate_CmbBx", "currentIndex", 0},
        {"Settings_SensBitness_SpnBx", "minimum", 1},
        {"Settings_SensBitness_SpnBx", "maximum", 32},
        {"Settings_SensBitness_SpnBx", "value", 1},
        {"Show_Abs_LcdNmb", "digitCount", 40},
        {"Show_Otn_Lcd_Nmb", "digitCount", 40},
        {"Show_Ref_Nmb", "digitCount", 40},
        {"DeviceSel_CmbBx", "currentIndex", 0},
        {"UpdInterval_SpnBx", "minimum", 50},
        {"UpdInterval_SpnBx", "maximum", 1000},
        {"UpdInterval_SpnBx", "value", 100},
    };
}

// A window whose slots carry the names the form binds, to see when the form binds them.
class SlotProbe : public QMainWindow
{
    Q_OBJECT
public:
    // One entry per slot run, in the order of the runs, written as name(value).
    QStringList calls;

private slots:
    // The names follow the pattern on_<object name>_<signal> that QMetaObject::connectSlotsByName
    // looks for, so renaming a slot or an element unbinds it. The connection goes through the
    // meta-object, which is why the slots can be private.
    void on_DeviceAddress_SpnBx_valueChanged(int v) { log("DeviceAddress_SpnBx", v); }
    void on_ComSpeed_SpnBx_valueChanged(int v) { log("ComSpeed_SpnBx", v); }
    void on_Parity_CmbBx_currentIndexChanged(int v) { log("Parity_CmbBx", v); }
    void on_StopBits_CmbBx_currentIndexChanged(int v) { log("StopBits_CmbBx", v); }
    // The argument is a Qt::CheckState, not a bool: 0 for unchecked and 2 for checked.
    void on_AutoSettings_ChkBx_stateChanged(int v) { log("AutoSettings_ChkBx", v); }
    void on_UpdInterval_SpnBx_valueChanged(int v) { log("UpdInterval_SpnBx", v); }
    void on_DeviceSel_CmbBx_currentIndexChanged(int v) { log("DeviceSel_CmbBx", v); }
    // MainWindow has no slot of its own for this signal or for the three Settings_ signals below.
    // With the probe's slots a change of those elements during set-up becomes visible too.
    void on_MainFrame_StcWdg_currentChanged(int v) { log("MainFrame_StcWdg", v); }
    void on_Settings_DevAddr_SpnBx_valueChanged(int v) { log("Settings_DevAddr_SpnBx", v); }
    void on_Settings_Baudrate_CmbBx_currentIndexChanged(int v)
    {
        log("Settings_Baudrate_CmbBx", v);
    }
    void on_Settings_SensBitness_SpnBx_valueChanged(int v) { log("Settings_SensBitness_SpnBx", v); }

private:
    // log("Parity_CmbBx", 2) adds "Parity_CmbBx(2)", the form in which the data rows give the
    // expected call.
    void log(const char *name, int value)
    {
        calls << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(value);
    }
};

// Counts the ticks of the poll timer, found as the QTimer that lives inside the window object:
// the timer is a member held by value and has no parent through which to reach it.
class PollTimerWatch : public QObject
{
public:
    // Remembers the half-open address range that the window object occupies. A member held by
    // value lies inside it, while child widgets created with new lie elsewhere.
    explicit PollTimerWatch(const MainWindow &window)
        : begin(reinterpret_cast<quintptr>(&window)), end(begin + sizeof(MainWindow))
    {
        // A filter on the application object sees the events of every object in the main thread,
        // so the timer need not be known in advance.
        qApp->installEventFilter(this);
    }
    ~PollTimerWatch() override { qApp->removeEventFilter(this); }

    // Counts timer events delivered to a QTimer inside the window, whether or not the slot behind
    // it does anything.
    int ticks = 0;
    // Set at the first tick and null until then. QPointer turns null again when the timer is
    // destroyed.
    QPointer<QTimer> timer;

protected:
    // Only looks on: it returns false in every case, so the event still reaches its receiver and
    // the timer works as it would without the watch.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            // Compared as integers, because the order of pointers into unrelated objects is not
            // defined by the language.
            const auto at = reinterpret_cast<quintptr>(receiver);
            if (at >= begin && at < end) {
                // The address alone is not enough: the window itself starts at `begin` and can
                // receive timer events of its own. The cast keeps those out of the count.
                if (auto *t = qobject_cast<QTimer *>(receiver)) {
                    timer = t;
                    ++ticks;
                }
            }
        }
        return false;
    }

private:
    // Must stay declared before `end`, whose initial value is computed from it; members are
    // initialised in the order of declaration.
    quintptr begin;
    quintptr end;
};

// A default-constructed object of one of the form's classes, to compare properties with.
std::unique_ptr<QObject> freshInstance(const QByteArray &className)
{
    // The table is built once and holds makers, not objects, so each call returns a new instance
    // that nobody else has changed.
    static const QHash<QByteArray, std::function<QObject *()>> make{
        {"QWidget", [] { return new QWidget; }},
        {"QGroupBox", [] { return new QGroupBox; }},
        {"QComboBox", [] { return new QComboBox; }},
        {"QPushButton", [] { return new QPushButton; }},
        {"QCheckBox", [] { return new QCheckBox; }},
        {"QLabel", [] { return new QLabel; }},
        {"QSpinBox", [] { return new QSpinBox; }},
        {"QStackedWidget", [] { return new QStackedWidget; }},
        {"QLCDNumber", [] { return new QLCDNumber; }},
        {"QVBoxLayout", [] { return new QVBoxLayout; }},
        {"QHBoxLayout", [] { return new QHBoxLayout; }},
        {"QGridLayout", [] { return new QGridLayout; }},
    };
    // An unknown class name yields an empty std::function, and the function then returns null. A
    // new class in MemberTable needs a maker here, or noOtherProperty stops at its check of the
    // fresh object.
    const auto maker = make.value(className);
    return std::unique_ptr<QObject>(maker ? maker() : nullptr);
}

// Searches all descendants by object name, and returns null if none has both the name and the
// class. MainWindow's tests go this way because they have no FormFixture with its record.
template <typename T> T *child(const QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

} // namespace

// Each private slot is one test, and a slot with a partner ending in _data runs once for every row
// of that partner. The tests build their own window each time, so none relies on what another has
// done; shared are only the style set in initTestCase and the process-wide settings that a test
// puts back itself.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // The form on a plain QMainWindow
    void recordOrder();
    void elements_data();
    void elements();
    void creationOrder();
    void laterSiblingLiesAbove();
    void layouts_data();
    void layouts();
    void spacers_data();
    void spacers();
    void setUpProperties_data();
    void setUpProperties();
    void noOtherProperty_data();
    void noOtherProperty();
    void spinBoxLimits_data();
    void spinBoxLimits();
    void texts_data();
    void texts();
    void textsPassThroughTranslate();
    void fixedLists_data();
    void fixedLists();
    void windowName_data();
    void windowName();
    void window();
    void themeIcon_data();
    void themeIcon();
    void slotsBoundAfterSetUp_data();
    void slotsBoundAfterSetUp();

    // MainWindow right after construction
    void constructed_data();
    void constructed();
    void constructedCannotBeResized();
    void constructedPollTimerInactive();
    void constructedPortList();
    void constructedIcon_data();
    void constructedIcon();
    void slotTable_data();
    void slotTable();
    void metaObject();
};

void TestForm::initTestCase()
{
    // Qt Test calls this slot before the other tests, so every window below is created under the
    // wide style. The application takes ownership of the style object.
    QApplication::setStyle(new WideLayoutStyle);
}

void TestForm::recordOrder()
{
    // The record is the 63 pointers of the member table, declared in its order.
    QCOMPARE(sizeof(MainWindowForm), std::size(MemberTable) * sizeof(void *));
    FormFixture f;
    // Fails if recordMembers lacks an element or has a name twice, either of which would otherwise
    // leave part of the form untested.
    QCOMPARE(f.members.size(), int(std::size(MemberTable)));
    for (std::size_t i = 0; i < std::size(MemberTable); ++i) {
        QVERIFY2(f.members.contains(MemberTable[i].name), MemberTable[i].name);
        // With 8-byte pointers the third row, index 2, must lie at offset 16. Together with the
        // size check above, this leaves no room in the record for a field that the table does not
        // name.
        QCOMPARE(f.members.value(MemberTable[i].name).offset, i * sizeof(void *));
    }
}

void TestForm::elements_data()
{
    // The rows carry an index and the test reads the entry from MemberTable, so the table's own
    // types need not be known to Qt's meta-type system.
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < std::size(MemberTable); ++i)
        QTest::addRow("%02d %s", int(i + 1), MemberTable[i].name) << int(i);
}

void TestForm::elements()
{
    QFETCH(int, index);
    const Element &e = MemberTable[index];
    FormFixture f;
    // A name missing from the record gives a Member with two null pointers, and the first QVERIFY
    // below then fails.
    const Member m = f.members.value(e.name);

    // Class and object name; spacers have neither a meta-object nor a name.
    if (qstrcmp(e.className, "QSpacerItem") == 0) {
        // Both pointers are looked at, so a spacer row fails if the record's member is really a
        // widget or layout.
        QVERIFY(m.spacer);
        QVERIFY(!m.object);
    } else {
        QVERIFY(m.object);
        QCOMPARE(m.object->metaObject()->className(), e.className);
        QCOMPARE(m.object->objectName(), QString::fromLatin1(e.name));
    }

    // Parent passed at creation.
    auto *widget = qobject_cast<QWidget *>(m.object);
    // For a spacer m.object is null, and a cast of null gives null, so widget and layout are both
    // null and the parent checks below are skipped.
    auto *layout = qobject_cast<QLayout *>(m.object);
    if (widget && e.parent)
        QCOMPARE(widget->parentWidget(), f.object(e.parent));
    // parentWidget() of a layout is the widget it manages. Only layouts created on a container
    // have a parent in the table; nested ones are checked under BoxItem and GridCell.
    if (layout && e.parent)
        QCOMPARE(layout->parentWidget(), f.object(e.parent));

    // Placement.
    const Placement &p = e.placement;
    switch (p.place) {
    case Place::CentralWidget:
        QCOMPARE(f.window.centralWidget(), widget);
        break;
    case Place::Geometry:
        QVERIFY(widget);
        // The coordinates are relative to the parent. These widgets are in no layout, so the
        // rectangle is the one that set-up gave them.
        QCOMPARE(widget->geometry(), QRect(p.a, p.b, p.c, p.d));
        break;
    case Place::LayoutOf:
        QVERIFY(layout);
        QCOMPARE(f.get<QWidget>(p.in)->layout(), layout);
        break;
    case Place::BoxItem: {
        auto *box = f.get<QBoxLayout>(p.in);
        QVERIFY(box);
        // Must come before the two lines that use itemAt(...) directly: a position past the end
        // gives null, holds() answers false, and the test ends here before the null item is used.
        QVERIFY2(holds(box->itemAt(p.a - 1), m), "not at this item of the box layout");
        QCOMPARE(box->stretch(p.a - 1), 0);
        QCOMPARE(box->itemAt(p.a - 1)->alignment(), Qt::Alignment());
        if (layout) // a nested layout belongs to its outer layout once added
            QCOMPARE(layout->parent(), box);
        break;
    }
    case Place::GridCell: {
        auto *grid = f.get<QGridLayout>(p.in);
        QVERIFY(grid);
        QVERIFY2(holds(grid->itemAtPosition(p.a, p.b), m), "not in this cell of the grid");
        // The index of the item is needed because getItemPosition works by index, not by cell. The
        // search compares identity through holds(), and -1 means not found.
        int found = -1;
        for (int i = 0; i < grid->count(); ++i)
            if (holds(grid->itemAt(i), m))
                found = i;
        QVERIFY(found >= 0);
        int row, column, rowSpan, columnSpan;
        // itemAtPosition also finds an item that merely stretches over the cell, so the origin and
        // both spans are read here: label_10 has to give 4, 0, 1, 1.
        grid->getItemPosition(found, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({p.a, p.b, 1, 1}));
        QCOMPARE(grid->itemAt(found)->alignment(), Qt::Alignment());
        if (layout)
            QCOMPARE(layout->parent(), grid);
        break;
    }
    case Place::Page: {
        auto *stack = f.get<QStackedWidget>(p.in);
        QVERIFY(stack);
        QCOMPARE(stack->widget(p.a), widget);
        // The page was created without a parent; adding it to the stack made the stack its parent.
        QCOMPARE(widget->parentWidget(), stack);
        break;
    }
    }
}

void TestForm::creationOrder()
{
    // Widgets join the window's keyboard focus chain as they are created, a page with its
    // contents when it is added; so the chain, reduced to the record's widgets, is the
    // creation order of the member table.
    FormFixture f;
    // Layouts and spacers take no part in the focus chain, and the cast to QWidget drops them from
    // the expected list.
    QStringList expected;
    for (const Element &e : MemberTable)
        if (qobject_cast<QWidget *>(f.members.value(e.name).object))
            expected << QString::fromLatin1(e.name);

    QStringList chain;
    // The focus chain is a ring, so the walk starts after the window and ends when it comes back
    // to it. Inner widgets that the controls create, such as the line edit of a spin box, are also
    // in the ring; the test of name and identity keeps only the record's own.
    for (QWidget *w = f.window.nextInFocusChain(); w != &f.window; w = w->nextInFocusChain())
        if (f.members.contains(w->objectName().toLatin1()) &&
            f.object(w->objectName().toLatin1()) == w)
            chain << w->objectName();
    QCOMPARE(chain, expected);

    // Siblings are kept in creation order too, which is their stacking order.
    for (const Element &e : MemberTable) {
        auto *parent = qobject_cast<QWidget *>(f.members.value(e.name).object);
        if (!parent)
            continue;
        // Both lists are built for one parent at a time, so a failure concerns a single container.
        // For a widget without children from the record both are empty and equal.
        QStringList children, expectedChildren;
        for (QObject *c : parent->children())
            if (c->isWidgetType() && f.members.contains(c->objectName().toLatin1()))
                children << c->objectName();
        // The expected order comes from the table and the parent from the live widget, so pages,
        // whose table entry has no parent, are listed under the stack as well.
        for (const Element &c : MemberTable) {
            auto *w = qobject_cast<QWidget *>(f.members.value(c.name).object);
            if (w && w->parentWidget() == parent)
                expectedChildren << QString::fromLatin1(c.name);
        }
        QCOMPARE(children, expectedChildren);
    }
}

void TestForm::laterSiblingLiesAbove()
{
    // The two mode buttons share x 140 to 150; WorkMode_Btn, created later, covers the overlap.
    FormFixture f;
    f.window.show(); // lays the central widget out to its size
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QWidget *central = f.form.centralWidget;
    // The points are in the central widget's coordinates. ConfigMode_Btn covers x 30 to 150 and
    // WorkMode_Btn starts at 140, so 145 lies in both and must find the upper one, while 135 and
    // 155 lie in one button each.
    QCOMPARE(central->childAt(145, 160), f.form.WorkMode_Btn);
    QCOMPARE(central->childAt(135, 160), f.form.ConfigMode_Btn);
    QCOMPARE(central->childAt(155, 160), f.form.WorkMode_Btn);
}

void TestForm::layouts_data()
{
    // One row for each of the seven layouts in MemberTable. The flag is true for those placed with
    // layoutOf and false for those nested in another layout.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("onContainer"); // created on a container widget: margins 0
    QTest::newRow("verticalLayout") << QByteArray("verticalLayout") << true;
    QTest::newRow("horizontalLayout") << QByteArray("horizontalLayout") << false;
    QTest::newRow("Settings_Lay") << QByteArray("Settings_Lay") << false;
    QTest::newRow("gridLayout") << QByteArray("gridLayout") << true;
    QTest::newRow("gridLayout_2") << QByteArray("gridLayout_2") << true;
    QTest::newRow("horizontalLayout_4") << QByteArray("horizontalLayout_4") << false;
    QTest::newRow("horizontalLayout_3") << QByteArray("horizontalLayout_3") << true;
}

void TestForm::layouts()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, onContainer);
    FormFixture f;
    auto *layout = f.get<QLayout>(name);
    QVERIFY(layout);
    // A grid keeps two spacings, and its spacing() gives one number only if both are equal, so
    // each is read by itself.
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        QCOMPARE(grid->horizontalSpacing(), 6);
        QCOMPARE(grid->verticalSpacing(), 6);
    } else {
        QCOMPARE(layout->spacing(), 6);
    }
    if (onContainer) {
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        // A nested layout has to be taken apart for its check, while a layout on a container has
        // no outer layout to borrow a spacing from and is finished here.
        return;
    }
    // A nested layout without a spacing of its own would show its outer layout's; taken out,
    // it shows the spacing set on it.
    auto *outer = qobject_cast<QLayout *>(layout->parent());
    QVERIFY(outer);
    // removeItem takes the layout out without deleting it. With its parent cleared as well,
    // nothing is left to inherit from, and the unique_ptr below becomes its only owner.
    outer->removeItem(layout);
    layout->setParent(nullptr);
    const std::unique_ptr<QLayout> detached(layout);
    QCOMPARE(detached->spacing(), 6);
}

void TestForm::spacers_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSizePolicy::Policy>("horizontal");
    // Two kinds of spacer occur: fixed ones of 20 x 20 that keep a gap, and expanding ones of 40 x
    // 20 that take up the spare width.
    const auto fixed = QSizePolicy::Fixed;
    const auto expanding = QSizePolicy::Expanding;
    QTest::newRow("horizontalSpacer") << QByteArray("horizontalSpacer") << QSize(20, 20) << fixed;
    QTest::newRow("horizontalSpacer_2")
        << QByteArray("horizontalSpacer_2") << QSize(20, 20) << fixed;
    QTest::newRow("horizontalSpacer_3")
        << QByteArray("horizontalSpacer_3") << QSize(20, 20) << fixed;
    QTest::newRow("horizontalSpacer_4")
        << QByteArray("horizontalSpacer_4") << QSize(20, 20) << fixed;
    for (const char *name : {"horizontalSpacer_5", "horizontalSpacer_6", "horizontalSpacer_7",
                             "horizontalSpacer_8", "horizontalSpacer_9"})
        QTest::newRow(name) << QByteArray(name) << QSize(40, 20) << expanding;
}

void TestForm::spacers()
{
    QFETCH(QByteArray, name);
    QFETCH(QSize, size);
    QFETCH(QSizePolicy::Policy, horizontal);
    FormFixture f;
    QSpacerItem *spacer = f.members.value(name).spacer;
    QVERIFY(spacer);
    // The size hint of a spacer is the size it was created with, whatever room the layout gives it
    // later.
    QCOMPARE(spacer->sizeHint(), size);
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), horizontal);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
}

void TestForm::setUpProperties_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // The row's label joins element and property, as in "ComSpeed_SpnBx.maximum", because one
    // element has several rows.
    for (const SetUp &s : setUpTable())
        QTest::addRow("%s.%s", s.element, s.property)
            << QByteArray(s.element) << QByteArray(s.property) << s.value;
}

void TestForm::setUpProperties()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    FormFixture f;
    QObject *o = f.object(element);
    QVERIFY(o);
    QCOMPARE(o->property(property), value);
    if (property == "sizePolicy") {
        const QSizePolicy policy = o->property(property).value<QSizePolicy>();
        QCOMPARE(policy.horizontalStretch(), 0);
        QCOMPARE(policy.verticalStretch(), 0);
    }
}

void TestForm::noOtherProperty_data()
{
    QTest::addColumn<int>("index");
    // Spacers are left out: without a meta-object they have no properties to walk through.
    for (std::size_t i = 0; i < std::size(MemberTable); ++i)
        if (qstrcmp(MemberTable[i].className, "QSpacerItem") != 0)
            QTest::newRow(MemberTable[i].name) << int(i);
}

void TestForm::noOtherProperty()
{
    // Beyond its name, placement, set-up properties and texts, every element keeps the
    // toolkit's defaults: no font, alignment, frame, tool tip, size limit, disabled or hidden
    // state slipped into the form. Compared with a fresh object of the same class.
    QFETCH(int, index);
    const Element &e = MemberTable[index];
    FormFixture f;
    QObject *o = f.object(e.name);
    QVERIFY(o);

    // Names of the properties that may differ from a fresh object. What set-up changes on purpose
    // is tested elsewhere; the list only keeps it from being reported here.
    QSet<QByteArray> allowed{"objectName"};
    if (o->isWidgetType())
        allowed << "geometry"; // placed by the form or by its layout
    if (o->inherits("QFrame"))
        allowed << "frameRect"; // follows the widget's size
    // Only the rows of this element count, so a property allowed for one spin box stays forbidden
    // for a label.
    for (const SetUp &s : setUpTable())
        if (qstrcmp(s.element, e.name) == 0)
            allowed << s.property;
    // A row without a property is a filled combo box, and its current text follows from its first
    // item. ComDeviceList_CmbBx has no row in textTable, so its empty text is compared like any
    // other property.
    for (const Text &t : textTable)
        if (qstrcmp(t.element, e.name) == 0)
            allowed << (t.property ? QByteArray(t.property) : QByteArray("currentText"));
    if (!o->isWidgetType())
        allowed << "spacing"
                << "margin"; // set up on every layout
    // The window icon is inherited from the window and cannot be compared as a value.
    allowed << "windowIcon";

    const std::unique_ptr<QObject> fresh = freshInstance(e.className);
    QVERIFY2(fresh, "no default instance to compare with");

    // The walk runs from index 0 and so includes the properties inherited from QWidget and
    // QObject, not just those of the class itself.
    const QMetaObject *mo = o->metaObject();
    QStringList differing;
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty prop = mo->property(i);
        // Properties that are not stored or cannot be written are derived from other state, so a
        // difference there says nothing about a setting made by the form.
        if (!prop.isStored(o) || !prop.isWritable() || allowed.contains(prop.name()))
            continue;
        // The names are collected first and reported together, so one run shows all the
        // differences of an element.
        if (o->property(prop.name()) != fresh->property(prop.name()))
            differing << QString::fromLatin1(prop.name());
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QLatin1String(", "))));

    // No element is disabled or hidden; the stacked widget hides the page it does not show.
    if (auto *w = qobject_cast<QWidget *>(o)) {
        QVERIFY(w->isEnabled());
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // everything here, as the window is never shown. The stack stands at index 1, so `page`,
        // at index 0, is the hidden one.
        QCOMPARE(w->isHidden(), w == f.form.page);
    }
}

void TestForm::spinBoxLimits_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("shown");
    // The rows try values outside the range, which are moved to the nearer limit, such as 300 to
    // 247 and 20 to 50. The rows with 247 and 115200 show that the limit itself and a value inside
    // the range are kept.
    QTest::newRow("address 0") << QByteArray("DeviceAddress_SpnBx") << 0 << 1;
    QTest::newRow("address 300") << QByteArray("DeviceAddress_SpnBx") << 300 << 247;
    QTest::newRow("address 247") << QByteArray("DeviceAddress_SpnBx") << 247 << 247;
    QTest::newRow("speed 0") << QByteArray("ComSpeed_SpnBx") << 0 << 1;
    QTest::newRow("speed 5000001") << QByteArray("ComSpeed_SpnBx") << 5000001 << 5000000;
    QTest::newRow("speed 115200") << QByteArray("ComSpeed_SpnBx") << 115200 << 115200;
    QTest::newRow("interval 20") << QByteArray("UpdInterval_SpnBx") << 20 << 50;
    QTest::newRow("interval 5000") << QByteArray("UpdInterval_SpnBx") << 5000 << 1000;
    QTest::newRow("new address 0") << QByteArray("Settings_DevAddr_SpnBx") << 0 << 1;
    QTest::newRow("new address 248") << QByteArray("Settings_DevAddr_SpnBx") << 248 << 247;
    QTest::newRow("bit width 0") << QByteArray("Settings_SensBitness_SpnBx") << 0 << 1;
    QTest::newRow("bit width 33") << QByteArray("Settings_SensBitness_SpnBx") << 33 << 32;
}

void TestForm::spinBoxLimits()
{
    QFETCH(QByteArray, name);
    QFETCH(int, input);
    QFETCH(int, shown);
    FormFixture f;
    auto *spin = f.get<QSpinBox>(name);
    QVERIFY(spin);
    spin->setValue(input);
    QCOMPARE(spin->value(), shown);
}

void TestForm::texts_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");
    // Combo boxes with fixed lists have no text property in the table; fixedLists() compares their
    // items.
    for (const Text &t : textTable)
        if (t.property)
            QTest::addRow("%s.%s", t.element, t.property)
                << QByteArray(t.element) << QByteArray(t.property) << QString::fromUtf8(t.text);
}

void TestForm::texts()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);
    FormFixture f;
    QObject *o = f.object(element);
    QVERIFY(o);
    // No translator is installed during this test, so the form shows its source texts. The path
    // through a translator is the subject of the next test.
    QCOMPARE(o->property(property).toString(), text);
}

void TestForm::textsPassThroughTranslate()
{
    // Every text is requested with the context "MainWindow", no disambiguation, in the order of
    // the text table, and what the translator answers is what the widgets show.
    MarkingTranslator translator;
    // Must be installed before the fixture is built, because the texts are requested while
    // setupForm runs.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    FormFixture f;
    // Taken out at once, so that later requests do not enter the log. The window is a plain
    // QMainWindow, which does not set its texts again on a language change, so the marked texts
    // stay for the checks below.
    QCoreApplication::removeTranslator(&translator);

    QStringList expected;
    const auto lists = fixedListItems();
    for (const Text &t : textTable) {
        // A list contributes its items in index order at the place of its row, which makes the
        // order of filling the combo boxes part of the test.
        if (!t.property)
            expected << lists.value(t.element);
        else if (*t.text) // an empty title has nothing to translate
            expected << QString::fromUtf8(t.text);
    }
    QCOMPARE(translator.requests, expected);
    QCOMPARE(translator.disambiguated, 0);

    for (const Text &t : textTable) {
        QObject *o = f.object(t.element);
        if (t.property) {
            // marked() leaves the empty title of groupBox_2 empty, so this one comparison suits it
            // too, although it was never sent to the translator.
            QCOMPARE(o->property(t.property).toString(),
                     MarkingTranslator::marked(QString::fromUtf8(t.text)));
            continue;
        }
        auto *combo = qobject_cast<QComboBox *>(o);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QStringList marked;
        for (const QString &item : lists.value(t.element))
            marked << MarkingTranslator::marked(item);
        QCOMPARE(items, marked);
    }
}

void TestForm::fixedLists_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("items");
    const auto lists = fixedListItems();
    for (const char *name :
         {"Parity_CmbBx", "StopBits_CmbBx", "Settings_Baudrate_CmbBx", "DeviceSel_CmbBx"})
        QTest::newRow(name) << QByteArray(name) << lists.value(name);
    // The form leaves this list empty; the entries come from MainWindow's constructor, as
    // constructedPortList() shows.
    QTest::newRow("ComDeviceList_CmbBx (filled at run time)")
        << QByteArray("ComDeviceList_CmbBx") << QStringList();
}

void TestForm::fixedLists()
{
    QFETCH(QByteArray, name);
    QFETCH(QStringList, items);
    FormFixture f;
    auto *combo = f.get<QComboBox>(name);
    QVERIFY(combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, items);
    // A combo box selects its first item when it is filled from empty, and has index -1 while it
    // holds nothing.
    QCOMPARE(combo->currentIndex(), items.isEmpty() ? -1 : 0);
}

void TestForm::windowName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("after");
    // A null name is replaced and a name already given is kept, so the form can be set up on a
    // window that the caller has named.
    QTest::newRow("unnamed") << QString() << QStringLiteral("MainWindow");
    QTest::newRow("named") << QStringLiteral("someWindow") << QStringLiteral("someWindow");
}

void TestForm::windowName()
{
    QFETCH(QString, given);
    QFETCH(QString, after);
    FormFixture f(given);
    QCOMPARE(f.window.objectName(), after);
}

void TestForm::window()
{
    FormFixture f;
    // The size that the form itself asks for. MainWindow differs: the constructed rows expect it
    // fixed at 640 x 540.
    QCOMPARE(f.window.size(), QSize(642, 542));
    QCOMPARE(f.window.centralWidget(), f.form.centralWidget);
    QCOMPARE(f.form.MainFrame_StcWdg->currentWidget(), f.form.page_2);
    QCOMPARE(f.form.MainFrame_StcWdg->count(), 2);
    QVERIFY(!f.window.isVisible());
    // No menu bar, tool bar or status bar.
    QVERIFY(!f.window.menuWidget());
    // Searched with findChild because QMainWindow::menuBar() and statusBar() create the bar they
    // are asked for, and the question itself would then change the answer.
    QVERIFY(!f.window.findChild<QMenuBar *>());
    QVERIFY(!f.window.findChild<QToolBar *>());
    QVERIFY(!f.window.findChild<QStatusBar *>());
}

void TestForm::themeIcon_data()
{
    QTest::addColumn<bool>("themeHasIcon");
    QTest::newRow("no theme icon IDI_ICON1: empty icon") << false;
    QTest::newRow("theme icon IDI_ICON1 is taken") << true;
}

void TestForm::themeIcon()
{
    QFETCH(bool, themeHasIcon);
    // A theme icon resolves lazily against the current theme, so the theme stays in place until
    // the checks are done.
    struct ThemeOverride
    {
        // The present values are saved when `restore` is created, before anything is changed. A
        // failed check returns from the test early, and the destructor restores the theme then as
        // well. Being declared first, it runs last, after the window and the temporary directory
        // are gone.
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString name = QIcon::themeName();
        ~ThemeOverride()
        {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setThemeName(name);
        }
    } restore;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    if (themeHasIcon) {
        // A one-icon theme with IDI_ICON1, 16 x 16.
        QVERIFY(root.mkpath(QStringLiteral("zemratest/16x16/apps")));
        QFile index(root.filePath(QStringLiteral("zemratest/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=zemratest\nDirectories=16x16/apps\n\n"
                    "[16x16/apps]\nSize=16\nType=Fixed\n");
        // Closed before the theme is used, so that the buffered text is on disk when Qt reads the
        // index.
        index.close();
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(root.filePath(QStringLiteral("zemratest/16x16/apps/IDI_ICON1.png"))));
    }
    // Replaces the search paths instead of adding to them, so an icon of the same name installed
    // on the machine cannot affect the result. In the row without an icon the theme is named but
    // its directory does not exist.
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("zemratest"));

    // Built only after the theme is in place, since the form asks for the icon during set-up.
    FormFixture f;
    const QIcon icon = f.window.windowIcon();
    QCOMPARE(icon.isNull(), !themeHasIcon);
    if (themeHasIcon) {
        QCOMPARE(icon.name(), QStringLiteral("IDI_ICON1"));
        // The one size on offer is that of the generated image, which shows that the icon came
        // from the temporary theme.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    }
}

void TestForm::slotsBoundAfterSetUp_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("call");
    // Each value differs from the one that set-up leaves, because an unchanged value emits no
    // signal. The check box starts checked and the stack at page 1, so both get 0; the two device
    // lists start at index 0 and get 2 and 1.
    QTest::newRow("address") << QByteArray("DeviceAddress_SpnBx") << 5 << "DeviceAddress_SpnBx(5)";
    QTest::newRow("speed") << QByteArray("ComSpeed_SpnBx") << 9600 << "ComSpeed_SpnBx(9600)";
    QTest::newRow("parity") << QByteArray("Parity_CmbBx") << 2 << "Parity_CmbBx(2)";
    QTest::newRow("stop bits") << QByteArray("StopBits_CmbBx") << 1 << "StopBits_CmbBx(1)";
    QTest::newRow("auto-fill") << QByteArray("AutoSettings_ChkBx") << 0 << "AutoSettings_ChkBx(0)";
    QTest::newRow("interval") << QByteArray("UpdInterval_SpnBx") << 250 << "UpdInterval_SpnBx(250)";
    QTest::newRow("model") << QByteArray("DeviceSel_CmbBx") << 1 << "DeviceSel_CmbBx(1)";
    QTest::newRow("page") << QByteArray("MainFrame_StcWdg") << 0 << "MainFrame_StcWdg(0)";
    QTest::newRow("new address") << QByteArray("Settings_DevAddr_SpnBx") << 17
                                 << "Settings_DevAddr_SpnBx(17)";
    QTest::newRow("new speed") << QByteArray("Settings_Baudrate_CmbBx") << 5
                               << "Settings_Baudrate_CmbBx(5)";
    QTest::newRow("bit width") << QByteArray("Settings_SensBitness_SpnBx") << 24
                               << "Settings_SensBitness_SpnBx(24)";
}

void TestForm::slotsBoundAfterSetUp()
{
    // Set-up changes values, indexes and the page before it binds by name, so no slot runs
    // during set-up; afterwards each change reaches the slot of that name.
    QFETCH(QByteArray, name);
    QFETCH(int, value);
    QFETCH(QString, call);
    SlotProbe probe;
    MainWindowForm form;
    form.setupForm(&probe);
    // Set-up moves the spin boxes, the check box and the stack away from their defaults. Had the
    // binding come earlier, those changes would already be in the log.
    QCOMPARE(probe.calls, QStringList());

    QObject *o = probe.findChild<QObject *>(QString::fromLatin1(name));
    QVERIFY(o);
    // Each class has its own setter. The order of the branches does not matter, since none of the
    // four classes derives from another.
    if (auto *spin = qobject_cast<QSpinBox *>(o))
        spin->setValue(value);
    else if (auto *combo = qobject_cast<QComboBox *>(o))
        combo->setCurrentIndex(value);
    else if (auto *check = qobject_cast<QCheckBox *>(o))
        check->setChecked(value != 0);
    else if (auto *stack = qobject_cast<QStackedWidget *>(o))
        stack->setCurrentIndex(value);
    // Compares the whole log, so a slot bound twice, or another slot run as a side effect, fails
    // as well.
    QCOMPARE(probe.calls, QStringList{call});
}

// ---------------------------------------------------------------------------------------------
// MainWindow right after construction

void TestForm::constructed_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // Where a value differs from setUpTable, the constructor has changed it after the form's
    // set-up: the speed goes from 1 to 9600, the stop bits index from 0 to 1 and the page from 1
    // to 0.
    auto row = [](const char *element, const char *property, const QVariant &value) {
        QTest::addRow("%s.%s", element, property)
            << QByteArray(element) << QByteArray(property) << value;
    };
    row(Window, "windowTitle", QStringLiteral("ZEMRA Modbus"));
    row(Window, "visible", false); // the program entry shows it
    // Configuration mode, although the form leaves the work page current.
    row("MainFrame_StcWdg", "currentIndex", 0);
    // The auto-fill of configuration mode: address 1, 9600 baud, no parity, two stop bits.
    row("AutoSettings_ChkBx", "checked", true);
    row("DeviceAddress_SpnBx", "value", 1);
    row("ComSpeed_SpnBx", "value", 9600);
    row("Parity_CmbBx", "currentIndex", 0);
    // Index 1 in the list "1", "2", "1.5" is two stop bits.
    row("StopBits_CmbBx", "currentIndex", 1);
    // Model ЗЕМРА-А at start.
    row("DeviceSel_CmbBx", "currentIndex", 0);
    row("Settings_SensBitness_SpnBx", "enabled", false); // disabled, yet not hidden
    row("RefSearchStart_Btn", "enabled", true);
    row("Show_RefIndex_Txt", "enabled", true);
    row("label_7", "enabled", true);
    // The link is closed.
    row("ComDeviceDisConnect_Btn", "text", QStringLiteral("Подключить"));
    // The counters show their captions until the first poll step.
    row("AllPacketCntr_Txt", "text", QStringLiteral("Всего пакетов:"));
    row("ErrorPacketCntr_Txt", "text", QStringLiteral("Из них с ошибкой:"));
    row("Show_RefIndex_Txt", "text", QStringLiteral("Нуль метка не захвачена"));
    row("UpdInterval_SpnBx", "value", 100);
    // Equal minimum and maximum are what fixes the size; constructedCannotBeResized tries the
    // effect.
    row(Window, "minimumSize", QSize(640, 540));
    row(Window, "maximumSize", QSize(640, 540));
    row(Window, "size", QSize(640, 540));
}

void TestForm::constructed()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    MainWindow window;
    // findChild looks only at descendants, so the window has to be answered separately. The cast
    // gives both branches the common type QObject.
    QObject *o = element == Window ? static_cast<QObject *>(&window)
                                   : window.findChild<QObject *>(QString::fromLatin1(element));
    QVERIFY(o);
    QCOMPARE(o->property(property), value);
    // The window itself is hidden until it is shown and is left out. The other elements in the
    // rows are all widgets, which the cast relies on. A widget on the page that is not current
    // does not count as hidden itself, so RefSearchStart_Btn passes.
    if (o != &window)
        QVERIFY(!static_cast<QWidget *>(o)->isHidden());
}

void TestForm::constructedCannotBeResized()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // One size larger, one smaller, and the form's own 642 x 542, which the window must not return
    // to either.
    for (const QSize &asked : {QSize(800, 600), QSize(320, 200), QSize(642, 542)}) {
        window.resize(asked);
        // Gives the window system's answer to the request time to arrive before the size is read.
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), QSize(640, 540));
    }
}

void TestForm::constructedPollTimerInactive()
{
    MainWindow window;
    // Declared after the window, so it is destroyed first and never watches the address range of a
    // window that is gone.
    PollTimerWatch watch(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Three poll intervals of the default 100 ms and no tick.
    QTest::qWait(300);
    QCOMPARE(watch.ticks, 0);

    // The watch does see the poll timer once work mode starts it (with no port open the
    // ticks do nothing), so the silence above means an inactive timer.
    auto *work = child<QPushButton>(window, "WorkMode_Btn");
    QVERIFY(work);
    // A real click, so the button's bound slot starts the timer, just as a user would.
    QTest::mouseClick(work, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(watch.ticks > 0, 2000);
    QVERIFY(watch.timer);
    // The interval equals the 100 that UpdInterval_SpnBx shows after construction. The pointer was
    // set by the first tick, which is why the tick is awaited before this.
    QCOMPARE(watch.timer->interval(), 100);
    QVERIFY(watch.timer->isActive());
}

void TestForm::constructedPortList()
{
    // The constructor fills the port list before the window is shown: one entry per port, or
    // the single "none found" entry; the first is selected.
    MainWindow window;
    auto *ports = child<QComboBox>(window, "ComDeviceList_CmbBx");
    QVERIFY(ports);
    // Holds on a machine with ports and on one without, because the list has an entry in both
    // cases.
    QVERIFY(ports->count() >= 1);
    QCOMPARE(ports->currentIndex(), 0);
}

void TestForm::constructedIcon_data()
{
    QTest::addColumn<bool>("iconFilePresent");
    QTest::newRow("icon.png in the working directory") << true;
    QTest::newRow("no icon.png: the window runs without") << false;
}

void TestForm::constructedIcon()
{
    QFETCH(bool, iconFilePresent);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (iconFilePresent) {
        // Not the shipped icon: a 24 x 24 square, to recognise where the window's icon came from.
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(QDir(dir.path()).filePath(QStringLiteral("icon.png"))));
    }
    const QString previous = QDir::currentPath();
    // The constructor takes icon.png from the working directory, so the directory must be changed
    // before the window is created. In the row without a file the temporary directory is simply
    // empty.
    QVERIFY(QDir::setCurrent(dir.path()));
    // Kept by pointer, so that construction falls exactly between the two directory changes while
    // the window lives on for the checks.
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    // Put back at once, so that neither the checks below nor later tests run in a directory that
    // is about to be removed.
    QVERIFY(QDir::setCurrent(previous));

    // A missing file leaves an icon without any image.
    const QIcon icon = window->windowIcon();
    // An icon made from a missing file need not be null as an object, so its sizes and the pixmap
    // it delivers are compared here.
    QCOMPARE(icon.availableSizes(), iconFilePresent ? QList<QSize>{QSize(24, 24)} : QList<QSize>());
    QCOMPARE(icon.pixmap(QSize(24, 24)).isNull(), !iconFilePresent);
    QCOMPARE(window->size(), QSize(640, 540));
}

void TestForm::slotTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<bool>("isPublic");
    auto row = [](int index, const char *signature, const char *parameter, bool isPublic) {
        QTest::addRow("%d %s", index, signature)
            << index << QByteArray(signature) << QByteArray(parameter) << isPublic;
    };
    // The index is the slot's place among MainWindow's own methods, and moc numbers slots in the
    // order of declaration. Moving a slot in the class, or changing its access or the name of its
    // parameter, fails its row.
    row(0, "SensUpd()", "", true);
    row(1, "on_ComDeviceRefresh_Btn_clicked()", "", false);
    row(2, "on_ComDeviceDisConnect_Btn_clicked()", "", false);
    row(3, "on_ConfigMode_Btn_clicked()", "", false);
    row(4, "on_WorkMode_Btn_clicked()", "", false);
    row(5, "on_DeviceAddress_SpnBx_valueChanged(int)", "arg1", false);
    row(6, "on_ComSpeed_SpnBx_valueChanged(int)", "arg1", false);
    row(7, "on_Parity_CmbBx_currentIndexChanged(int)", "index", false);
    row(8, "on_StopBits_CmbBx_currentIndexChanged(int)", "index", false);
    row(9, "on_Settings_Set_Btn_clicked()", "", false);
    row(10, "on_RefSearchStart_Btn_clicked()", "", false);
    row(11, "on_UpdInterval_SpnBx_valueChanged(int)", "arg1", false);
    row(12, "on_DeviceSel_CmbBx_currentIndexChanged(int)", "index", false);
    row(13, "on_ClrPacketCntrs_Btn_clicked()", "", false);
    row(14, "on_AutoSettings_ChkBx_stateChanged(int)", "arg1", false);
}

void TestForm::slotTable()
{
    QFETCH(int, index);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, parameter);
    QFETCH(bool, isPublic);
    const QMetaObject &mo = MainWindow::staticMetaObject;
    // The method count includes inherited methods, and the offset is how many of them there are,
    // so the difference is the class's own: the 15 rows, 0 to 14. One method more fails every row.
    QCOMPARE(mo.methodCount() - mo.methodOffset(), 15);
    // Meta-method indexes run over the whole inheritance chain, so row 0 is found at
    // methodOffset().
    const QMetaMethod method = mo.method(mo.methodOffset() + index);
    QCOMPARE(method.methodSignature(), signature);
    QCOMPARE(method.methodType(), QMetaMethod::Slot);
    QCOMPARE(method.access(), isPublic ? QMetaMethod::Public : QMetaMethod::Private);
    QCOMPARE(method.returnType(), int(QMetaType::Void));
    const QList<QByteArray> names = method.parameterNames();
    // A slot without parameters gives an empty list, not a list with one empty name, so the two
    // cases need different expected values.
    QCOMPARE(names, parameter.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{parameter});
}

void TestForm::metaObject()
{
    const QMetaObject &mo = MainWindow::staticMetaObject;
    QCOMPARE(mo.className(), "MainWindow");
    QCOMPARE(mo.superClass(), &QMainWindow::staticMetaObject);
    // Slots only: no signals, properties or class information of its own.
    QCOMPARE(mo.propertyCount(), mo.propertyOffset());
    QCOMPARE(mo.classInfoCount(), mo.classInfoOffset());
    QCOMPARE(mo.enumeratorCount(), mo.enumeratorOffset());
    // Counts only constructors marked as invokable, and these are not inherited, so it is compared
    // with 0 and not with an offset.
    QCOMPARE(mo.constructorCount(), 0);

    MainWindow window;
    // metaObject() is virtual, so this shows that an actual window reports the class's own table
    // and not that of QMainWindow.
    QCOMPARE(window.metaObject(), &mo);
    QCOMPARE(window.qt_metacast("MainWindow"), static_cast<void *>(&window));
    QCOMPARE(window.qt_metacast("QMainWindow"), static_cast<void *>(&window));
    // A name that is neither the class nor one of its bases gives null.
    QCOMPARE(window.qt_metacast("link_com"), nullptr);
}

// Creates the QApplication that the widgets need and runs the private slots of TestForm. The
// include after it brings in the generated meta-object code of the classes in this source that
// have Q_OBJECT, SlotProbe and TestForm.
QTEST_MAIN(TestForm)

#include "tst_form.moc"
