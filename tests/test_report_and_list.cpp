// The error reporter through the real OCaml runtime, and the widget list.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/ocaml_runtime.h"
#include "ocaml/kanv_ocaml.h"
#include "widget/kanv_internal.h"

using namespace kanv_test;

// Runs messages through the error reporter with and without a registered OCaml printer, and drives
// the linked widget list with bare records on the stack. The printer stays registered for the
// whole process, so the case without one runs in a child process. The list's head is a global that
// its test borrows and puts back.
TEST(ReportError, WithoutAPrinterRaisesFailureWithTheMessage)
{
    // No printer is ever registered in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit status carries the string comparison to the parent, 0 for a match.
    EXPECT_EXIT(
        { std::exit(ocaml_report("Error: no printer.\n") == "Failure: Error: no printer.\n" ? 0 : 1); },
        ::testing::ExitedWithCode(0), "");
}

TEST(ReportError, APrinterReceivesExactlyTheMessageAndTheCallerGoesOn)
{
    ocaml_install_printer();
    // Drains what earlier cases may have left, so the comparison below sees just these two
    // messages.
    ocaml_take_messages();
    EXPECT_EQ(ocaml_report("Warning: couldn't setup overlay.\n"), "returned");
    EXPECT_EQ(ocaml_report("second\n"), "returned");
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{"Warning: couldn't setup overlay.\n", "second\n"}));
    ocaml_install_raising_printer();
    EXPECT_EQ(ocaml_report("dropped\n"), "returned") << "the printer's exception is captured and dropped";
    ocaml_install_printer();
}

TEST(WidgetList, AddAndRemove)
{
    Kanv a, b, c, stranger;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    std::memset(&c, 0, sizeof c);
    std::memset(&stranger, 0, sizeof stranger);
    Kanv* saved = kanv_widget_list;
    // Starts from an empty list, so the expected orders hold these records alone; saved goes back
    // at the end.
    kanv_widget_list = nullptr;
    kanv_list_add(&a);
    kanv_list_add(&b);
    kanv_list_add(&c);
    auto order = [] {
        std::vector<Kanv*> v;
        for (Kanv* k = kanv_widget_list; k != nullptr; k = k->next) v.push_back(k);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<Kanv*>{&c, &b, &a})) << "inserted at the head";
    kanv_list_remove(&stranger);
    EXPECT_EQ(order(), (std::vector<Kanv*>{&c, &b, &a})) << "a record not in the list changes nothing";
    kanv_list_remove(&b);
    EXPECT_EQ(order(), (std::vector<Kanv*>{&c, &a}));
    EXPECT_EQ(b.next, &a) << "the removed record's next is left as it was";
    kanv_list_remove(&c);
    EXPECT_EQ(order(), (std::vector<Kanv*>{&a})) << "the successor of the head becomes the head";
    kanv_list_remove(&a);
    EXPECT_EQ(kanv_widget_list, nullptr);
    kanv_widget_list = saved;
}
