// SPDX-License-Identifier: MIT
// Which notification call each step makes while the server answers, is slow, fails or closes
// notices itself: one notice per condition, updated in place, closed once.
#include <gtest/gtest.h>

#include <vector>

#include "app/notice_slot.h"

namespace {

// Selects the function under test: a step goes to plan_notice_call, an answer to notice_answered,
// and a closing to notice_closed_by_server, which returns no plan.
enum class Event { step, answer, closed_by_server };

struct Move {
  Event event;
  NoticeStep step;   // for Event::step
  std::uint32_t id;  // the answer's id, or the one the server closed
  NoticeCall call;   // what it leads to
  std::uint32_t call_id;
};

// Short names keep the case tables readable. Note that none is a step and nothing is a call,
// though both stand for an enumerator called none.
constexpr NoticeStep show = NoticeStep::show;
constexpr NoticeStep update = NoticeStep::update;
constexpr NoticeStep withdraw = NoticeStep::withdraw;
constexpr NoticeStep none = NoticeStep::none;
constexpr NoticeCall notify = NoticeCall::notify;
constexpr NoticeCall close = NoticeCall::close;
constexpr NoticeCall nothing = NoticeCall::none;

// The id is the one expected in the call: 0 with notify asks for a new notice, 7 replaces or
// closes notice 7.
Move step(NoticeStep s, NoticeCall call, std::uint32_t id = 0) {
  return {Event::step, s, 0, call, id};
}
// The first id is the server's, with 0 for a failed notice. The second belongs to the call that
// had to wait for this answer.
Move answer(std::uint32_t id, NoticeCall call = nothing, std::uint32_t call_id = 0) {
  return {Event::answer, none, id, call, call_id};
}
Move closed(std::uint32_t id) { return {Event::closed_by_server, none, id, nothing, 0}; }

TEST(NoticeSlot, StepsBecomeCallsOnOneNotice) {
  // Only one call is on its way at a time. In the second case two updates are held back, answer 7
  // releases a single notify for 7, and the next answer finds nothing left to do. Closing 8 in the
  // sixth case concerns another notice and changes nothing.
  struct Case {
    const char* name;
    std::vector<Move> moves;
  } cases[] = {
      {"shown, updated in place, closed",
       {step(show, notify, 0), answer(7), step(update, notify, 7), answer(7),
        step(withdraw, close, 7), step(show, notify, 0)}},
      {"updates while the first answer is on its way wait for it, the last one counts",
       {step(show, notify, 0), step(update, nothing), step(update, nothing), answer(7, notify, 7),
        answer(7)}},
      {"withdrawn before the server answered: closed once it has",
       {step(show, notify, 0), step(withdraw, nothing), answer(7, close, 7)}},
      {"withdrawn and shown again before the answer: replaced in place",
       {step(show, notify, 0), step(withdraw, nothing), step(show, nothing), step(update, nothing),
        answer(7, notify, 7)}},
      {"a failed notice is tried again as a new one, and nothing is closed",
       {step(show, notify, 0), answer(0), step(update, notify, 0), answer(0),
        step(withdraw, nothing)}},
      {"a notice the server closed is left alone until the condition ends",
       {step(show, notify, 0), answer(7), closed(8), step(update, notify, 7), answer(7), closed(7),
        step(update, nothing), step(withdraw, nothing), step(show, notify, 0)}},
      {"closed while an update was on its way: the answer's notice stands",
       {step(show, notify, 0), answer(7), step(update, notify, 7), closed(7), answer(7),
        step(update, notify, 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps its state through all moves of a case, so their order matters.
    NoticeSlot slot;
    int index = 0;
    for (const Move& move : c.moves) {
      SCOPED_TRACE(index++);
      // A closing by the server leaves this default in place, so a default plan has to mean no
      // call.
      NoticeCallPlan plan;
      if (move.event == Event::step) plan = plan_notice_call(slot, move.step);
      if (move.event == Event::answer) plan = notice_answered(slot, move.id);
      if (move.event == Event::closed_by_server) notice_closed_by_server(slot, move.id);
      EXPECT_EQ(plan.call, move.call);
      // The id means something only together with a call.
      if (plan.call != nothing) {
        EXPECT_EQ(plan.id, move.call_id);
      }
    }
  }
}

}  // namespace
