// The headless text-input box: state only, driven by the host's typed text.
#include "widgets/EditBox.h"

#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"

namespace pellum2d {

namespace {
// Keeps a text-input box as file-level state with nothing drawn: show loads the default text,
// setText replaces it, and complete reports it to the registered callback before hiding the box.
// From show to hide the view is told to prevent touch events.
bool s_shown = false;
std::string s_text;
EditBox::ShowInfo s_showInfo;
std::function<void(const std::string&, const std::string&)> s_callback;

void setViewPreventsTouches(bool prevent)
{
    // Without an application or a view the call does nothing.
    if (Application::getInstance() && Application::getInstance()->getView())
        Application::getInstance()->getView()->setPreventTouchEvent(prevent);
}
} // namespace

void EditBox::show(const ShowInfo& info)
{
    s_showInfo = info;
    s_text = info.defaultValue;
    s_shown = true;
    setViewPreventsTouches(true);
}

void EditBox::hide()
{
    s_shown = false;
    setViewPreventsTouches(false);
}

void EditBox::complete()
{
    // A copy, so a callback that calls setText or show cannot change the string it was handed.
    std::string text = s_text;
    if (s_callback) s_callback("complete", text);
    hide();
}

void EditBox::updateRect(int, int, int, int) {}

void EditBox::setText(const std::string& text)
{
    s_text = text;
}

const std::string& EditBox::getText()
{
    return s_text;
}

bool EditBox::isShown()
{
    return s_shown;
}

const EditBox::ShowInfo& EditBox::getShowInfo()
{
    return s_showInfo;
}

void EditBox::setTextInputCallback(const std::function<void(const std::string&, const std::string&)>& callback)
{
    s_callback = callback;
}

} // namespace pellum2d
