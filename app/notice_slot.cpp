// SPDX-License-Identifier: MIT
// Which notification call a condition's step makes, given what the server has answered.
#include "app/notice_slot.h"

namespace {

// While a Notify is on its way only the last wish counts; a show stays a show, since it also
// undoes the server's closing.
NoticeStep merged(NoticeStep deferred, NoticeStep step) {
  if (step == NoticeStep::update && deferred == NoticeStep::show) return deferred;
  return step;
}

NoticeCallPlan notify(NoticeSlot& slot) {
  slot.waiting = true;
  return {NoticeCall::notify, slot.id};
}

NoticeCallPlan withdraw(NoticeSlot& slot) {
  const NoticeCallPlan plan{slot.id != 0 ? NoticeCall::close : NoticeCall::none, slot.id};
  slot.id = 0;
  slot.closed_by_server = false;
  return plan;
}

}  // namespace

NoticeCallPlan plan_notice_call(NoticeSlot& slot, NoticeStep step) {
  if (step == NoticeStep::none) return {};
  if (slot.waiting) {
    slot.deferred = merged(slot.deferred, step);
    return {};
  }
  switch (step) {
    case NoticeStep::show: slot.closed_by_server = false; return notify(slot);
    case NoticeStep::update: return slot.closed_by_server ? NoticeCallPlan{} : notify(slot);
    case NoticeStep::withdraw: return withdraw(slot);
    case NoticeStep::none: break;
  }
  return {};
}

NoticeCallPlan notice_answered(NoticeSlot& slot, std::uint32_t id) {
  slot.waiting = false;
  if (id != 0) {
    slot.id = id;
    slot.closed_by_server = false;
  }
  const NoticeStep step = slot.deferred;
  slot.deferred = NoticeStep::none;
  return plan_notice_call(slot, step);
}

void notice_closed_by_server(NoticeSlot& slot, std::uint32_t id) {
  if (id == 0 || id != slot.id) return;
  slot.id = 0;
  slot.closed_by_server = true;
}
