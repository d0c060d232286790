/*
 * Maps between a project user's e-mail and the user's list position. E-mails are compared after
 * lower-casing them with the global locale's ctype facet. Users whose e-mail cannot be read are
 * skipped rather than failing the lookup.
 */
#include "DataManagerUserTasks.h"

#include <exception>
#include <locale>

#include "KV_Project.h"
#include "KV_User.h"

namespace Korvalith::IssueFilter {

using Korvalith_internal::KV_Project;

namespace {

// Takes the text by value and lowers it in place, returning the lowered copy.
std::wstring LowerGlobal(std::wstring text)
{
    // A default-constructed std::locale is a copy of the global locale at the time of the call, so
    // changing the global locale changes how later lookups match.
    const std::locale global;
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(global);
    // The guard avoids forming a range from an empty string's first character.
    if (!text.empty())
        ctype.tolower(&text[0], &text[0] + text.size());
    return text;
}

} // namespace

bool DataManagerUserTasks::GetUserIndexByEmail(const KV_Project* project, const std::wstring& email, unsigned& index)
{
    // The "not found" value is written first, so it is set on every false return, including a null
    // project.
    index = 0xFFFFFFFFu;
    if (project == nullptr)
        return false;
    // Lowered once outside the loop; each user's e-mail is lowered per iteration.
    const std::wstring wanted = LowerGlobal(email);
    const unsigned total = project->GetNumberOfUsers();
    for (unsigned i = 0; i < total; ++i)
    {
        std::wstring userEmail;
        try
        {
            userEmail = project->GetUserByIndex(i)->GetEmail();
        }
        catch (const std::exception&)
        {
            // One unreadable user does not stop the search; the scan moves on to the next index.
            continue;
        }
        if (LowerGlobal(userEmail) == wanted)
        {
            index = i;
            return true;
        }
    }
    return false;
}

bool DataManagerUserTasks::GetUserEmailByIndex(const KV_Project* project, unsigned index, std::wstring& email)
{
    if (project == nullptr)
        return false;
    try
    {
        if (index >= project->GetNumberOfUsers())
            return false;
        // The email is assigned before the emptiness test, so an empty stored e-mail returns false
        // but leaves email empty.
        email = project->GetUserByIndex(index)->GetEmail();
        return !email.empty();
    }
    catch (const std::exception&)
    {
        // Covers errors from the count, the lookup and the read; in those cases email keeps its
        // old value.
        return false;
    }
}

} // namespace Korvalith::IssueFilter
