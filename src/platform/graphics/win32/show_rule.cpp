// The Windows driver's first show of its window.
#include "platform/graphics/win32/show_rule.h"

namespace {

bool AsksMinimised(int command)
{
    return command == ShowMinimized || command == ShowMinimize || command == ShowMinNoActive ||
           command == ShowForceMinimize;
}

}  // namespace

FirstShow PlanFirstShow(bool maximised, const StartupShow& startup)
{
    FirstShow plan;
    if (startup.given && AsksMinimised(startup.command)) {
        plan.state = WindowState::Minimised;
        // SW_MINIMIZE and SW_FORCEMINIMIZE activate another window or serve
        // another thread; either way the launcher wants this one minimised
        // and not in front. SW_SHOWMINIMIZED asks for it active, as does the
        // only command that restores to a maximised window.
        plan.restoreToMaximised = maximised;
        plan.command = startup.command == ShowMinimized || maximised ? ShowMinimized : ShowMinNoActive;
        return plan;
    }
    plan.state = maximised ? WindowState::Maximised : WindowState::Normal;
    plan.command = maximised ? ShowMaximized : ShowNormal;
    return plan;
}

int CorrectingShow(const FirstShow& plan, WindowState seen)
{
    if (seen == plan.state)
        return -1;
    switch (plan.state) {
    case WindowState::Minimised:
        return ShowMinNoActive;
    case WindowState::Normal:
        return ShowNormal;
    default:
        return ShowMaximized;
    }
}
