// The window to accessibility clients: what each control says it is, the order they
// are read in, what a screen reader hears while a procedure runs.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer_driver.h"
#include "system/process_control.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "machine.h"
#include "test_files.h"
#include "ui/action_button.h"
#include "ui/application.h"
#include "ui/form_description.h"
#include "ui/main_window.h"
#include "ui/pictures.h"

#include "window_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

TEST_F(Window, EveryDrawnControlTellsAccessibilityClientsWhatItIsAndWhatItIsCalled) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    struct Expected {
        const char* control;
        LONG role;
        const char* name;  // UTF-8
        const char* value;
    };
    const Expected controls[] = {
        {"BCButton2", ROLE_SYSTEM_PUSHBUTTON, "Actualizar", ""},
        {"BCButton3", ROLE_SYSTEM_PUSHBUTTON, "Instalación nueva", ""},
        {"Label8", ROLE_SYSTEM_LINK, "www.zentrovia.com", "https://www.zentrovia.com/"},
        {"Label7", ROLE_SYSTEM_LINK, "www.zentrovia.com/kolvara", "https://www.zentrovia.com/kolvara/"},
        {"Image2", ROLE_SYSTEM_LINK, "www.zentrovia.com/comunidad", "https://www.zentrovia.com/comunidad/"},
    };
    for (const Expected& c : controls) {
        Accessible read = ReadAccessible(FindControl(form, c.control));
        EXPECT_EQ(read.role, c.role) << c.control;
        EXPECT_EQ(WideToUtf8(read.name), c.name) << c.control;
        EXPECT_EQ(WideToUtf8(read.value), c.value) << c.control;
        EXPECT_TRUE(read.state & STATE_SYSTEM_FOCUSABLE) << c.control;
        EXPECT_FALSE(read.state & STATE_SYSTEM_UNAVAILABLE) << c.control;
        EXPECT_EQ(bool(read.state & STATE_SYSTEM_LINKED), c.role == ROLE_SYSTEM_LINK) << c.control;
    }
    // The radio buttons are the system's own, named by their captions.
    EXPECT_EQ(WideToUtf8(ReadAccessible(FindControl(form, "RadioButton_all")).name), "Todos los usuarios");
    EXPECT_EQ(WideToUtf8(ReadAccessible(FindControl(form, "RadioButton_actual")).name), "Usuario actual");

    // The default action is a click.
    ComPtr<IAccessible> image;
    ReadAccessible(FindControl(form, "Image2"), &image);
    ASSERT_TRUE(image);
    VARIANT self = Self();
    EXPECT_EQ(image->accDoDefaultAction(self), S_OK);
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/comunidad/\n");

    CloseAndExpectZero(form);
}

// A control that is not on screen (its page hidden) is neither seen nor usable by an
// accessibility client, and a click posted to it reaches nothing.
TEST_F(Window, AControlNotOnScreenIsReportedInvisibleAndNothingReachesIt) {
    HWND form = Open(false);  // only "Instalar" shows
    ASSERT_NE(form, nullptr);
    ComPtr<IAccessible> hidden;
    Accessible read = ReadAccessible(FindControl(form, "BCButton2"), &hidden);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(read.state & STATE_SYSTEM_INVISIBLE) << std::hex << read.state;
    EXPECT_TRUE(read.state & STATE_SYSTEM_UNAVAILABLE) << std::hex << read.state;
    EXPECT_FALSE(read.state & STATE_SYSTEM_FOCUSABLE) << std::hex << read.state;
    VARIANT self = Self();
    EXPECT_NE(hidden->accDoDefaultAction(self), S_OK);
    EXPECT_FALSE(ReadAccessible(FindControl(form, "BCButton1")).state & STATE_SYSTEM_INVISIBLE);
    // A click on the hidden button, then one on a link: once the link's page is open,
    // the first click has been handled too (the window handles its messages in order).
    Click(FindControl(form, "BCButton2"));
    Click(FindControl(form, "Label8"));
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    EXPECT_TRUE(ShowsIdle(form)) << "the hidden button's update ran";
    EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "the hidden button's update ran into its error";
    // Keys posted to it: the window goes on answering, and still nothing runs. (The
    // accessible object goes first: its release asks the window, which must answer.)
    hidden.reset();
    for (WPARAM key : {VK_SPACE, VK_RETURN}) {
        ::PostMessageW(FindControl(form, "BCButton2"), WM_KEYDOWN, key, 0x00390001);
        ::PostMessageW(FindControl(form, "BCButton2"), WM_KEYUP, key, 0xC0390001);
        ASSERT_TRUE(WaitUntilAnswering(form, 5000)) << "a key for the hidden button stopped the window: " << key;
    }
    EXPECT_TRUE(ShowsIdle(form)) << "a key for the hidden button ran its update";
    EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "a key for the hidden button ran its update";
    CloseAndExpectZero(form);
}

// Containers have no name of their own; a picture and the bar say what they are. The
// banner's box, where a screen reader's magnifier or highlight goes, lies inside the
// window although its picture begins left of and above it.
TEST_F(Window, ContainersAreNamelessAndThePicturesAndTheBarSayWhatTheyAre) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    for (const char* container : {"Notebook1", "Page1", "Notebook2", "Page_instalar", "Page_actualizar"}) {
        EXPECT_EQ(WindowText(FindControl(form, container)), L"") << container;
        EXPECT_EQ(ReadAccessible(FindControl(form, container)).name, L"") << container;
    }
    ComPtr<IAccessible> bannerObject;
    Accessible banner = ReadAccessible(FindControl(form, "Image1"), &bannerObject);
    EXPECT_EQ(banner.role, ROLE_SYSTEM_GRAPHIC);
    EXPECT_EQ(WideToUtf8(banner.name), "Kolvara 9.3");
    ASSERT_TRUE(bannerObject);
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(bannerObject->accLocation(&left, &top, &width, &height, Self()), S_OK);
    RECT client;
    ::GetClientRect(form, &client);
    ::MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(left, client.left) << "the banner's box begins left of the window";
    EXPECT_EQ(top, client.top) << "the banner's box begins above the window";
    EXPECT_LE(left + width, client.right);
    EXPECT_LE(top + height, client.bottom);
    EXPECT_EQ(WideToUtf8(ReadAccessible(FindControl(form, "ProgressBar1")).name), "Progreso de la instalación");
    Accessible question = ReadAccessible(FindControl(form, "Label6"));
    EXPECT_EQ(question.role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(WideToUtf8(question.name), "Instalación Nueva para:");
    CloseAndExpectZero(form);
}

// The scope's question comes before its choices where a screen reader reads (the order
// of the page's windows), and each choice carries it, read with the choice's name.
TEST_F(Window, TheScopesQuestionIsReadFirstAndWithEachChoice) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    std::vector<HWND> order;
    for (HWND child = ::GetWindow(FindControl(form, "Page1"), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        order.push_back(child);
    auto place = [&](const char* name) {
        return std::find(order.begin(), order.end(), FindControl(form, name)) - order.begin();
    };
    EXPECT_LT(place("Label6"), place("RadioButton_actual"));
    EXPECT_LT(place("Label6"), place("RadioButton_all"));
    for (const char* choice : {"RadioButton_all", "RadioButton_actual"}) {
        ComPtr<IAccessible> object;
        Accessible read = ReadAccessible(FindControl(form, choice), &object);
        ASSERT_TRUE(object) << choice;
        VARIANT self = Self();
        BSTR description = nullptr;
        EXPECT_EQ(object->get_accDescription(self, &description), S_OK) << choice;
        EXPECT_EQ(WideToUtf8(description ? description : L""), "Instalación Nueva para:") << choice;
        ::SysFreeString(description);
        EXPECT_NE(read.name, L"") << choice << ": the name is still the choice's own";
    }
    CloseAndExpectZero(form);
}

// What an accessibility client in another process hears of the window, as a screen
// reader listens: a hook for the window's events, served by this thread's queue.
struct HeardEvent {
    DWORD event;
    HWND window;
    LONG object;
};
std::vector<HeardEvent> g_heard;
void CALLBACK Hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD) {
    g_heard.push_back({event, window, object});
}

// Only of what it can see: the buttons of the other page change nothing anybody uses.
TEST_F(Window, AScreenReaderLearnsThatAProcedureStartsAndNothingOfThePageNobodySees) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    g_heard.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_STATECHANGE, nullptr, Hear, installer_->id(),
                                           0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    HWND button = FindControl(form, "BCButton1"), bar = FindControl(form, "ProgressBar1");
    auto heard = [&](DWORD event, HWND window, LONG object) {
        return std::any_of(g_heard.begin(), g_heard.end(), [&](const HeardEvent& e) {
            return e.event == event && e.window == window && e.object == object;
        });
    };
    Click(button);
    WaitUntil([&] {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        return heard(EVENT_OBJECT_STATECHANGE, button, OBJID_CLIENT) && heard(EVENT_OBJECT_SHOW, bar, OBJID_WINDOW);
    });
    ::UnhookWinEvent(hook);
    EXPECT_TRUE(heard(EVENT_OBJECT_STATECHANGE, button, OBJID_CLIENT)) << "the button's new state was not told";
    EXPECT_TRUE(heard(EVENT_OBJECT_SHOW, bar, OBJID_WINDOW)) << "the running bar was not told";
    for (const char* hidden : {"BCButton2", "BCButton3"})
        EXPECT_FALSE(heard(EVENT_OBJECT_STATECHANGE, FindControl(form, hidden), OBJID_CLIENT))
            << hidden << ", on the page nobody sees, was told";
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// A screen reader hears the focus only where the keyboard goes: from the button to the
// busy bar as the procedure starts, and from the bar back to the button when the window
// comes back (the copy for all users could not start: the installer's folder has moved),
// never on a choice it passes on the way.
TEST_F(Window, AScreenReaderHearsTheFocusOnlyWhereTheKeyboardGoes) {
    FolderBehindALink folder("focus-heard");
    std::wstring program = Utf8ToWide(folder.path()) + L"\\KolvaraSetup.exe";
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), program.c_str(), FALSE));
    HWND form = Open(false, ChildProcess::Rights::AsCaller, program);
    ASSERT_NE(form, nullptr);
    ::SetForegroundWindow(form);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1");
    folder.PointAway();
    g_heard.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, Hear, installer_->id(), 0,
                                           WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    auto serve = [] {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    };
    // The controls of the window that a screen reader heard the focus on, in order.
    auto heardOn = [&] {
        std::vector<std::string> names;
        for (const HeardEvent& e : g_heard)
            if (::IsChild(form, e.window)) names.push_back(NameOf(form, e.window));
        return names;
    };
    PressKey(form, VK_SPACE);
    HWND refusal = nullptr;
    WaitUntil(
        [&] {
            serve();
            return (refusal = FindDialogHolding(L"necesita derechos de administrador", 0)) != nullptr;
        },
        20000);
    ASSERT_NE(refusal, nullptr) << "no install for all users started";
    serve();
    std::vector<std::string> started = heardOn();
    PressButton(refusal, IDOK);
    WaitUntil([&] {
        serve();
        return !::IsWindow(refusal) && ShowsIdle(form) && !heardOn().empty() && heardOn().back() == "BCButton1";
    });
    serve();
    ::UnhookWinEvent(hook);
    std::vector<std::string> all = heardOn();
    ASSERT_GE(started.size(), 2u) << ::testing::PrintToString(all);
    EXPECT_EQ(started[0], "ProgressBar1") << "as the procedure starts: " << ::testing::PrintToString(all);
    for (const std::string& name : all)
        EXPECT_TRUE(name == "ProgressBar1" || name == "BCButton1") << ::testing::PrintToString(all);
    EXPECT_EQ(all.back(), "BCButton1") << ::testing::PrintToString(all);
    CloseAndExpectZero(form);
}

// While a procedure runs, the keyboard rests on the bar, which a screen reader reads as
// the installation's progress and busy, instead of on a choice nobody is making.
TEST_F(Window, WhileAProcedureRunsTheKeyboardRestsOnTheBusyBar) {
    HWND form = Open(true);  // "Instalaci\u00F3n nueva": the old tree's removal gives time to look
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    HWND bar = FindControl(form, "ProgressBar1");
    EXPECT_FALSE(ReadAccessible(bar).state & STATE_SYSTEM_BUSY) << "busy before anything runs";
    Click(FindControl(form, "BCButton3"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the install did not start";
    EXPECT_EQ(NameOf(form, Focused(form, "ProgressBar1")), "ProgressBar1");
    Accessible read = ReadAccessible(bar);
    EXPECT_EQ(read.name, L"Progreso de la instalaci\u00F3n");
    EXPECT_TRUE(read.state & STATE_SYSTEM_BUSY) << std::hex << read.state;
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// Screen readers say each access key as the control's keyboard shortcut; the names stay
// the texts as shown.
TEST_F(Window, EachAccessKeyIsTheControlsKeyboardShortcut) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* control;
        const wchar_t *name, *shortcut;
    };
    for (const Case& c :
         {Case{"RadioButton_all", L"Todos los usuarios", L"Alt+T"},
          Case{"RadioButton_actual", L"Usuario actual", L"Alt+U"}, Case{"BCButton2", L"Actualizar", L"Alt+A"},
          Case{"BCButton3", L"Instalaci\u00F3n nueva", L"Alt+N"}}) {
        ComPtr<IAccessible> object;
        Accessible read = ReadAccessible(FindControl(form, c.control), &object);
        ASSERT_TRUE(object) << c.control;
        EXPECT_EQ(read.name, c.name) << c.control;
        VARIANT self = Self();
        BSTR shortcut = nullptr;
        EXPECT_EQ(object->get_accKeyboardShortcut(self, &shortcut), S_OK) << c.control;
        EXPECT_EQ(std::wstring(shortcut ? shortcut : L""), c.shortcut) << c.control;
        ::SysFreeString(shortcut);
    }
    CloseAndExpectZero(form);
}

// An access key presses its button where the keyboard is: a screen reader never hears
// the focus on a button that the press greys at once (it would read it "unavailable"),
// only on the busy bar, where the keyboard goes.
TEST_F(Window, AButtonsAccessKeyMovesNoFocusToTheButtonItGreys) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    ::SetForegroundWindow(form);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_actual")), "RadioButton_actual");
    g_heard.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, Hear, installer_->id(), 0,
                                           WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    HWND bar = FindControl(form, "ProgressBar1");
    PressKey(form, 'N', VK_MENU);  // "Instalación nueva", for the current user
    WaitUntil([&] {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        return std::any_of(g_heard.begin(), g_heard.end(), [&](const HeardEvent& e) { return e.window == bar; });
    });
    ::UnhookWinEvent(hook);
    std::vector<std::string> heard;
    for (const HeardEvent& e : g_heard)
        if (::IsChild(form, e.window)) heard.push_back(NameOf(form, e.window));
    EXPECT_EQ(heard, std::vector<std::string>{"ProgressBar1"});
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
}

// A screen reader walks the page in the order Tab reaches its controls, on both pages:
// the banner, the question and its choices, the buttons, the bar, the links and the link
// picture. Nothing reports a focus it cannot take.
TEST_F(Window, AScreenReaderReadsInTheOrderTabReachesAndHearsNoFocusThatCannotBeTaken) {
    for (bool installed : {false, true}) {
        const char* pageName = installed ? "the update page" : "the install page";
        HWND form = Open(installed);
        ASSERT_NE(form, nullptr);
        ComPtr<IAccessible> page;
        Accessible pageRead = ReadAccessible(FindControl(form, "Page1"), &page);
        ASSERT_TRUE(page);
        EXPECT_FALSE(pageRead.state & STATE_SYSTEM_FOCUSABLE) << "the page";
        LONG count = 0;
        ASSERT_EQ(page->get_accChildCount(&count), S_OK);
        std::vector<VARIANT> children(static_cast<size_t>(count));
        LONG got = 0;
        ASSERT_TRUE(SUCCEEDED(::AccessibleChildren(page.get(), 0, count, children.data(), &got)));
        std::vector<std::string> order;
        for (LONG i = 0; i < got; ++i) {
            VARIANT& child = children[static_cast<size_t>(i)];
            HWND window = nullptr;
            if (child.vt == VT_DISPATCH && child.pdispVal) {
                ComPtr<IAccessible> object;
                if (SUCCEEDED(child.pdispVal->QueryInterface(IID_IAccessible, object.put())) && object)
                    ::WindowFromAccessibleObject(object.get(), &window);
            }
            ::VariantClear(&child);
            order.push_back(NameOf(form, window));
        }
        EXPECT_EQ(order, (std::vector<std::string>{"Image1", "Label6", "RadioButton_all", "RadioButton_actual",
                                                   "Notebook2", "ProgressBar1", "Label8", "Label7", "Image2"}))
            << pageName;
        // Tab from the choice reaches what is read next, in that order: the page's
        // buttons (read within Notebook2), the links, the picture, and round again.
        std::vector<std::string> expected = {"RadioButton_all"};
        if (installed)
            expected.insert(expected.end(), {"BCButton2", "BCButton3"});
        else
            expected.push_back("BCButton1");
        expected.insert(expected.end(), {"Label8", "Label7", "Image2", "RadioButton_all"});
        ::SetForegroundWindow(form);
        std::vector<std::string> tabbed = {NameOf(form, Focused(form, "RadioButton_all"))};
        for (size_t i = 1; i < expected.size(); ++i) {
            PressKey(form, VK_TAB);
            tabbed.push_back(NameOf(form, Focused(form, expected[i].c_str())));
        }
        EXPECT_EQ(tabbed, expected) << pageName;
        struct Case {
            const char* control;
            bool focusable;
        };
        for (const Case& c :
             {Case{"Image1", false}, Case{"Label6", false}, Case{"Notebook2", false}, Case{"ProgressBar1", false},
              Case{"Notebook1", false}, Case{"Image2", true}, Case{"Label8", true}, Case{"RadioButton_all", true},
              Case{installed ? "BCButton2" : "BCButton1", true}}) {
            LONG state = ReadAccessible(FindControl(form, c.control)).state;
            EXPECT_EQ((state & STATE_SYSTEM_FOCUSABLE) != 0, c.focusable)
                << pageName << ": " << c.control << " " << std::hex << state;
        }
        CloseAndExpectZero(form);
        ResetMachine();
    }
}

// A failed update gives the window back as it was before the click: every control reads
// to a screen reader as it did (the bar hidden, neither busy nor focusable), Tab goes
// the same round without the bar, and the keyboard is back on the button.
TEST_F(Window, AFailedUpdateGivesTheWindowBackAsItWas) {
    HWND form = Open(true);  // without the tools folder the update stops with its prompt
    ASSERT_NE(form, nullptr);
    ::SetForegroundWindow(form);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2");
    auto tree = [&] {
        std::vector<std::string> read;
        for (const ControlDescription& control : kForm1Controls) {
            Accessible a = ReadAccessible(FindControl(form, std::string(control.name).c_str()));
            char state[16];
            std::snprintf(state, sizeof state, "%lx", a.state & ~static_cast<LONG>(STATE_SYSTEM_HOTTRACKED));
            read.push_back(std::string(control.name) + " " + std::to_string(a.role) + " " + state + " " +
                           WideToUtf8(a.name) + " " + WideToUtf8(a.value));
        }
        return read;
    };
    std::vector<std::string> before = tree();
    PressKey(form, VK_SPACE);
    HWND prompt = installer_->WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr) << "no error prompt";
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    ::SetForegroundWindow(form);
    EXPECT_TRUE(ShowsIdle(form)) << "the window did not come back as it was";
    EXPECT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2") << "the keyboard is not back on the button";
    EXPECT_EQ(tree(), before);
    std::vector<std::string> expected = {"BCButton2", "BCButton3",       "Label8",   "Label7",
                                         "Image2",    "RadioButton_all", "BCButton2"};
    std::vector<std::string> tabbed = {"BCButton2"};
    for (size_t i = 1; i < expected.size(); ++i) {
        PressKey(form, VK_TAB);
        tabbed.push_back(NameOf(form, Focused(form, expected[i].c_str())));
    }
    EXPECT_EQ(tabbed, expected);
    CloseAndExpectZero(form);
}

}  // namespace
}  // namespace kolvara::testing
