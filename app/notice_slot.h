// SPDX-License-Identifier: MIT
// One condition's notice as the notification server holds it: the id the server gave it, a
// Notify still on its way (what is asked meanwhile waits for its answer, so that an update
// never makes a second notice), and whether the server closed it on its own. No bus here.
#pragma once

#include <cstdint>

#include "pressure/notify_conditions.h"

struct NoticeSlot {
  std::uint32_t id = 0;                    // the server's, once a Notify has answered; 0: none
  bool waiting = false;                    // a Notify has not answered yet
  bool closed_by_server = false;           // dismissed or expired there: left alone until withdrawn
  NoticeStep deferred = NoticeStep::none;  // asked while waiting
};

enum class NoticeCall { none, notify, close };

// A notify replaces `id` (a new notice when it is 0); a close closes it.
struct NoticeCallPlan {
  NoticeCall call = NoticeCall::none;
  std::uint32_t id = 0;
};

// The call a step of the condition asks for now.
NoticeCallPlan plan_notice_call(NoticeSlot& slot, NoticeStep step);

// A Notify answered with the notice's id, or 0 when it failed: the call that what was asked
// meanwhile asks for.
NoticeCallPlan notice_answered(NoticeSlot& slot, std::uint32_t id);

// The server says it closed the notice `id`.
void notice_closed_by_server(NoticeSlot& slot, std::uint32_t id);
