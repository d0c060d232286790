/*
 * Keeps the issue list's column layout. Initialize builds the eighteen headers from the default
 * table, lets each decide from the project whether it exists and is enabled, applies the user's
 * saved layout, then pushes the shown columns into the list's tab fields. m_headers holds the
 * columns in default order and keeps its size after Initialize; m_orderedHeaders points into it in
 * display order and changes through Reorder and the index helpers. The layout is an XML file per
 * user e-mail and project GUID, read in Initialize and written by Destroy; an unreadable file is
 * moved aside, or kept and never overwritten while it cannot be.
 */
#include "IssueColumnHeaders.h"

#include "DroppedException.h"
#include "Channels.h"
#include "CFile.h"
#include "Conversions.h"
#include "DG.h"
#include "DialogUtils.h"
#include "FileSystem.h"
#include "Guid.h"
#include "KV_Field.h"
#include "KV_File.h"
#include "KV_Log.h"
#include "KV_Project.h"
#include "MD5Channel.h"
#include "Main.h"
#include "TypeConv.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Project;

namespace {

// Dialog item of the issue list whose width Resize fits the columns to.
const short columnIssueList = 23;
// Pixels per character: a column's optimal width is its chars times this, so Title's 35 chars give
// 210.
const short charWidth = 6;
// Minimal width of every growable column; fixed columns use their optimal width as their minimum.
const short growableMinimalWidth = 48;
const int columnCount = 18;
// Root name of the layout XML document, used both when reading and when writing.
const char* const layoutDocument = "Settings";

// One row of the default table: the text key of the caption, the column's identity, its default
// visibility, whether Resize may widen it, and its optimal width in characters.
struct DefaultColumn
{
    const char* key;
    IssueColumnHeaders::Id id;
    bool visible;
    bool growable;
    short chars;
};

using Base = IssueColumnHeaders::BaseId;

// The eighteen columns in header-index order, which is also the first display order.
const std::array<DefaultColumn, columnCount> defaultColumns = {{
    {"GUI_COLUMN_NR", Base::ColumnNr, true, false, 6},
    {"GUI_COLUMN_MODIFIED", Base::ColumnModified, true, false, 11},
    {"GUI_COLUMN_TITLE", KV_FieldId::Title, true, true, 35},
    {"GUI_COLUMN_ASSIGNED", KV_FieldId::AssignedTo, true, true, 17},
    {"GUI_LBL_ISSUE_AREA", KV_FieldId::Area, false, true, 10},
    {"GUI_COLUMN_STATUS", KV_FieldId::TopicStatus, true, false, 10},
    {"GUI_LBL_ISSUE_CREATOR", Base::ColumnCreator, true, true, 17},
    {"GUI_COLUMN_FAVORITES", Base::ColumnFavorites, true, false, 10},
    {"GUI_LBL_ISSUE_TYPE", KV_FieldId::TopicType, false, true, 8},
    {"GUI_LBL_ISSUE_LABEL", KV_FieldId::Labels, false, true, 8},
    {"GUI_LBL_ISSUE_MILESTONE", KV_FieldId::Stage, false, true, 17},
    {"GUI_LBL_ISSUE_DEADLINE", KV_FieldId::DueDate, false, false, 10},
    {"GUI_LBL_ISSUE_PRIORITY", KV_FieldId::Priority, false, false, 10},
    {"GUI_LBL_ISSUE_VISIBILITY", KV_FieldId::Visibility, false, true, 17},
    {"GUI_LBL_ISSUE_APPROVAL", KV_FieldId::Approvers, false, true, 17},
    {"GUI_LBL_CUSTOM_ONE", KV_FieldId::CustomSelect1, false, true, 17},
    {"GUI_LBL_CUSTOM_TWO", KV_FieldId::CustomSelect2, false, true, 17},
    {"GUI_COLUMN_ACTION", Base::ColumnAction, true, false, 10},
}};

// True only for a field column whose field is one of the given ones; a fixed column never matches,
// whatever its field id.
bool IsFieldOf(const IssueColumnHeaders::Id& id, std::initializer_list<KV_FieldId> fields)
{
    if (id.GetBaseId() != Base::ColumnField)
        return false;
    for (const KV_FieldId field : fields)
        if (id.GetFieldId() == field)
            return true;
    return false;
}

// The columns that exist and can be switched on for a project; no project is the offline file project.
void DecideAvailability(const IssueColumnHeaders::Id& id, KV_Project* project, bool& available, bool& enabled)
{
    // Fixed columns and the Assigned and Status fields exist in every case, online or offline, and
    // are always enabled.
    if (id.GetBaseId() != Base::ColumnField || IsFieldOf(id, {KV_FieldId::AssignedTo, KV_FieldId::TopicStatus}))
    {
        available = enabled = true;
        return;
    }
    if (project == nullptr)
    {
        // Offline only these six fields exist, and each one that exists is also enabled.
        available = enabled = IsFieldOf(id, {KV_FieldId::Title, KV_FieldId::TopicType, KV_FieldId::Stage,
                                             KV_FieldId::Priority, KV_FieldId::DueDate, KV_FieldId::Labels});
        return;
    }
    // Online, existence comes from the project and enablement from the field; enablement stays
    // false when the lookup returns null or throws.
    available = project->HasField(id.GetFieldId());
    enabled = false;
    if (!available)
        return;
    try
    {
        const auto* field = project->GetFieldById(id.GetFieldId());
        enabled = field != nullptr && field->IsEnabled();
    }
    catch (...)
    {
        // A field the project cannot hand out stays switched off.
        LogDroppedException("IssueColumnHeaders::DecideAvailability");
    }
}

// The folder name of a user's layouts: the MD5 of the e-mail, shown as a GUID.
GS::UniString UserFolderName(const std::wstring& email)
{
    // The e-mail is written in Windows byte order into the digest, and the 16 resulting bytes are
    // read back as a GUID in the same order, so one e-mail always gives the same folder name.
    IO::MD5Channel digest;
    digest.SetOutputProtocol(GS::Protocol_Windows);
    TypeConv::Wstring2UniString(email).Write(digest);
    const std::array<std::uint8_t, 16> bytes = digest.Finish();
    GS::MemoryIChannel32 in(bytes.data(), bytes.size());
    in.SetInputProtocol(GS::Protocol_Windows);
    GS::Guid guid;
    guid.Read(in);
    return guid.ToUniString();
}

// A layout that cannot be read moves aside whole under a free name, so the next
// write does not replace it; the user is told once, where it went. False when
// it stays where it is.
bool SetAside(const std::string& path, const std::string& problem)
{
    std::string aside;
    // MoveAside fills aside with the new name; errno is reported when it fails.
    if (!KV_File::MoveAside(path, aside))
    {
        KV_Log::Write("The column layout file " + path + " was not read (" + problem
                      + ") and cannot be moved aside: " + std::strerror(errno));
        return false;
    }
    // An empty new name counts as done, with no log line and no alert.
    if (aside.empty())
        return true;
    KV_Log::Write("The column layout file " + path + " was not read (" + problem + "); it is kept as " + aside);
    DialogUtils::AlertText(Main::GetText1("TEXT_LAYOUT_FILE_SET_ASIDE", GS::UniString(aside)));
    return true;
}

} // namespace

// A fixed column carries the field id None; operator== ignores it for these.
IssueColumnHeaders::Id::Id(BaseId baseId) : m_baseId(baseId), m_fieldId(KV_FieldId::None) {}

IssueColumnHeaders::Id::Id(KV_FieldId fieldId) : m_baseId(ColumnField), m_fieldId(fieldId) {}

bool IssueColumnHeaders::Id::operator==(const Id& other) const
{
    // Field ids are compared only for field columns, so two ColumnNr ids are equal whatever their
    // field ids hold.
    return m_baseId == other.m_baseId && (m_baseId != ColumnField || m_fieldId == other.m_fieldId);
}

// Widths start at optimal, chars times charWidth. Only ColumnNr is not draggable, and ColumnNr,
// ColumnAction and Title are left out of the chooser, so SetVisible keeps those visible.
// Availability is decided first, then SetVisible applies the chooser rule to the given visibility.
IssueColumnHeaders::Header::Header(Id id, KV_Project* project, bool visible, GS::UniString caption, bool growable,
                                   short optimalChars)
    : m_id(id), m_dragable(id.GetBaseId() != ColumnNr), m_growable(growable), m_optimalChars(optimalChars),
      m_minimalWidth(growable ? growableMinimalWidth : static_cast<short>(optimalChars * charWidth)),
      m_optimalWidth(static_cast<short>(optimalChars * charWidth)), m_headerString(caption),
      m_width(static_cast<short>(optimalChars * charWidth)),
      m_alignedFlag(id.GetBaseId() == ColumnFavorites ? 0x100 : 0), m_truncFlag(0x1000), m_available(false),
      m_enabled(false), m_visible(visible), m_visibleOnList(id.GetBaseId() != ColumnNr && id.GetBaseId() != ColumnAction
                                                            && !IsFieldOf(id, {KV_FieldId::Title}))
{
    DecideAvailability(id, project, m_available, m_enabled);
    SetVisible(visible);
}

bool IssueColumnHeaders::Header::ReadFromXML(GS::XMLIChannel& channel)
{
    // The locals start from the current values, so whatever ReadXMLValue leaves untouched keeps
    // them.
    short width = m_width;
    bool visible = m_visible;
    channel.ReadXMLValue("width", width);
    channel.ReadXMLValue("visible", visible);
    m_width = width;
    // Goes through SetVisible so a stored false cannot hide a column the chooser does not offer.
    SetVisible(visible);
    return true;
}

bool IssueColumnHeaders::Header::WriteToXML(GS::XMLOChannel& channel) const
{
    channel.WriteXMLValue("width", m_width);
    channel.WriteXMLValue("visible", m_visible);
    return true;
}

IssueColumnHeaders::IssueColumnHeaders() = default;

bool IssueColumnHeaders::Initialize(KV_Project* project, std::wstring userEmail, short dialogId, short listItem)
{
    // Sorting restarts ascending on header index 1, ColumnModified in the default table, before
    // the layout file may replace both.
    m_sortedHeaderIndex = 1;
    m_sortedUp = true;
    m_orderedHeaders.clear();
    m_headers.clear();
    // Offline, the text of a default-constructed GUID takes the project's place in the layout file
    // name.
    m_projectGuid = project != nullptr ? TypeConv::Wstring2UniString(project->GetGuid()) : GS::Guid().ToUniString();
    m_userEmail = userEmail;
    m_unreadableKept.clear();

    // Reserved whole so that the ordered pointers stay valid.
    m_headers.reserve(defaultColumns.size());
    for (const DefaultColumn& column : defaultColumns)
        m_headers.emplace_back(column.id, project, column.visible, Main::GetText(column.key), column.growable,
                               column.chars);
    // The first display order equals the default table order.
    for (Header& header : m_headers)
        m_orderedHeaders.push_back(&header);

    // The layout is applied before SetTab so the list is drawn with the saved order and widths;
    // m_initialized is set last so Destroy writes a file only after a full Initialize.
    ReadFromPreferences();
    SetTab(dialogId, listItem);
    m_initialized = true;
    return true;
}

IO::Location IssueColumnHeaders::GetPreferencesLocation()
{
    // No file for a user without e-mail, nor for a project GUID that is not one: it names a file.
    if (m_userEmail.empty()
        || !Korvalith_internal::Conversions::IsValidGuid(TypeConv::UniString2Wstring(m_projectGuid)))
        return IO::Location();
    // The file is UserPreferences/Varzo/Archicad/<e-mail digest as GUID>/<project GUID>.xml.
    IO::Location location;
    if (IO::fileSystem.GetSpecialLocation(IO::FileSystem::UserPreferences, &location) != IO::NoError)
        return IO::Location();
    location.AppendToLocal(IO::Name("Varzo"));
    location.AppendToLocal(IO::Name("Archicad"));
    location.AppendToLocal(IO::Name(UserFolderName(m_userEmail)));
    location.AppendToLocal(IO::Name(m_projectGuid + ".xml"));
    return location.IsValid() ? location : IO::Location();
}

bool IssueColumnHeaders::ReadFromPreferences()
{
    const IO::Location file = GetPreferencesLocation();
    if (file.IsEmpty())
        return false;
    // Read as the settings file is: a FIFO at the path never blocks the palette, a huge file is not taken.
    const std::string path = file.ToUtf8Path();
    std::string content;
    std::string problem;
    // ReadSmallFile puts the reason a file was not read into problem; every result other than
    // Missing or Read goes on to SetAside with that reason.
    const auto read = GsLib::GsIO::CFile::ReadSmallFile(path, GsLib::GsIO::CFile::Origin::UsersOwn, content, &problem);
    if (read == GsLib::GsIO::CFile::ReadResult::Missing)
        return false;
    if (read == GsLib::GsIO::CFile::ReadResult::Read)
    {
        // Preset so that a channel which is not Ready counts as a file without a layout.
        problem = "it holds no column layout";
        GS::XMLIChannel* channel = GSXML::CreateXMLIChannelFromText(content, layoutDocument, 1);
        if (channel->GetStatus() == GS::XMLIChannel::Ready)
        {
            try
            {
                ReadFromXML(*channel);
                problem.clear();
            }
            catch (const std::exception& e)
            {
                // What was read before stays.
                problem = e.what();
            }
        }
        GSXML::DestroyXMLIChannel(channel);
    }
    // Any file that existed gives true, even an unreadable one. When SetAside fails the reason is
    // kept, so WriteToPreferences refuses to write over that file.
    if (!problem.empty() && !SetAside(path, problem))
        m_unreadableKept = problem;
    return true;
}

bool IssueColumnHeaders::WriteToPreferences()
{
    const IO::Location file = GetPreferencesLocation();
    // No location means nothing to write, which counts as success.
    if (file.IsEmpty())
        return true;
    // The unreadable file is the user's to keep: as long as it cannot move aside, nothing is written over it.
    if (!m_unreadableKept.empty())
    {
        if (!SetAside(file.ToUtf8Path(), m_unreadableKept))
        {
            KV_Log::Write("The column layout is not saved: " + file.ToUtf8Path()
                          + " cannot be read and stays as it is.");
            return false;
        }
        // Once moved aside the path is free, and this and later writes go ahead.
        m_unreadableKept.clear();
    }
    IO::Location folder = file;
    folder.DeleteLastLocalName();
    // The per-user folder may not exist yet on the first save.
    IO::fileSystem.CreateFolderTree(folder);
    // The user's folder and file are the user's alone.
    ::chmod(folder.ToUtf8Path().c_str(), S_IRWXU);
    // A null channel skips writing but the method still returns true.
    GS::XMLOChannel* channel = GSXML::CreateXMLOChannel(file, layoutDocument, 1);
    if (channel != nullptr)
    {
        try
        {
            channel->WriteStartDocument();
            channel->WriteXMLValue("version", GS::UniString("1.0"));
            WriteToXML(*channel);
            channel->WriteEndDocument();
            ::chmod(file.ToUtf8Path().c_str(), S_IRUSR | S_IWUSR);
        }
        catch (...)
        {
            // A layout that cannot be written is not worth a message, but a log line.
            LogDroppedException("IssueColumnHeaders::WriteToPreferences");
        }
    }
    GSXML::DestroyXMLOChannel(channel);
    return true;
}

bool IssueColumnHeaders::ReadFromXML(GS::XMLIChannel& channel)
{
    // Elements are read in the exact order WriteToXML writes them, and headers are matched by
    // position in m_headers, not by id, so the default table order is part of the file format.
    channel.ReadStartElement("IssueColumnHeaders");
    channel.ReadXMLValue("sortedHeaderIndex", m_sortedHeaderIndex);
    channel.ReadXMLValue("sortedUp", m_sortedUp);
    channel.ReadStartElement("Headers");
    for (Header& header : m_headers)
    {
        channel.ReadStartElement("Header");
        header.ReadFromXML(channel);
        channel.ReadEndElement();
    }
    channel.ReadEndElement();

    channel.ReadStartElement("OrderedHeaders");
    // Each header's stored position fills one slot; with as many slots as headers, all in range
    // and none reused means a full permutation.
    std::vector<Header*> ordered(m_headers.size(), nullptr);
    bool permutation = true;
    for (Header& header : m_headers)
    {
        std::int32_t position = -1;
        channel.ReadStartElement("OrderedHeader");
        channel.ReadXMLValue("Position", position);
        channel.ReadEndElement();
        // Positions out of range or used twice keep the current order.
        if (position < 0 || static_cast<std::size_t>(position) >= ordered.size() || ordered[position] != nullptr)
            permutation = false;
        else
            ordered[position] = &header;
    }
    channel.ReadEndElement();
    // Closes the IssueColumnHeaders element opened at the start.
    channel.ReadEndElement();
    // A partial or repeated order is dropped whole, leaving the order from Initialize.
    if (permutation)
        m_orderedHeaders = ordered;
    return true;
}

bool IssueColumnHeaders::WriteToXML(GS::XMLOChannel& channel)
{
    channel.WriteStartElement("IssueColumnHeaders");
    channel.WriteXMLValue("sortedHeaderIndex", m_sortedHeaderIndex);
    channel.WriteXMLValue("sortedUp", m_sortedUp);
    channel.WriteStartElement("Headers");
    for (const Header& header : m_headers)
    {
        channel.WriteStartElement("Header");
        header.WriteToXML(channel);
        channel.WriteEndElement();
    }
    channel.WriteEndElement();
    channel.WriteStartElement("OrderedHeaders");
    for (const Header& header : m_headers)
    {
        channel.WriteStartElement("OrderedHeader");
        // For each header, in default order, stores its display position, which ReadFromXML turns
        // back into the ordered list.
        channel.WriteXMLValue("Position", static_cast<std::int32_t>(GetHeaderOrderedPosition(header.GetId())));
        channel.WriteEndElement();
    }
    channel.WriteEndElement();
    channel.WriteEndElement();
    return true;
}

void IssueColumnHeaders::SetTab(short dialogId, short listItem)
{
    // Item numbers k are 1-based and count only shown columns in display order; each field starts
    // where the previous ended, so ColumnNr at 36 px and ColumnModified at 66 px span 0..36 and
    // 36..102.
    DGListSetTabFieldCount(dialogId, listItem, GetVisibleHeadersCount());
    short k = 0;
    short begin = 0;
    for (const Header* header : m_orderedHeaders)
    {
        if (!header->IsVisible())
            continue;
        ++k;
        const short end = static_cast<short>(begin + header->GetWidth());
        DGListSetTabFieldData(dialogId, listItem, k, begin, end, header->GetAlignedFlag(), header->GetTruncFlag(),
                              false, header->GetEnabled());
        DGListSetHeaderItemText(dialogId, listItem, k, header->GetHeaderString());
        DGListSetHeaderItemMinSize(dialogId, listItem, k, header->GetMinimalWidth());
        DGListSetHeaderItemFlags(dialogId, listItem, k, header->GetTruncFlag() + header->GetAlignedFlag());
        begin = end;
    }
}

void IssueColumnHeaders::Destroy()
{
    // Saves only a model that Initialize completed; clearing the e-mail then makes
    // GetPreferencesLocation empty, so later saves write nothing.
    if (m_initialized)
        WriteToPreferences();
    m_userEmail.clear();
}

short IssueColumnHeaders::GetVisibleHeadersCount() const
{
    short count = 0;
    for (const Header* header : m_orderedHeaders)
        if (header->IsVisible())
            ++count;
    return count;
}

// Example: ordered [A shown, B hidden, C shown] with v 1 gives 2, the position of C.
short IssueColumnHeaders::GetHeaderIndexFromVisibleIndex(short v) const
{
    short shown = 0;
    for (std::size_t position = 0; position < m_orderedHeaders.size(); ++position)
    {
        if (!m_orderedHeaders[position]->IsVisible())
            continue;
        if (shown == v)
            return static_cast<short>(position);
        ++shown;
    }
    return -1;
}

void IssueColumnHeaders::SetHeaderWidth(short v, short width)
{
    const short position = GetHeaderIndexFromVisibleIndex(v);
    if (position >= 0)
        m_orderedHeaders[position]->SetWidth(width);
}

short IssueColumnHeaders::GetVisibleHeaderPosition(Id id) const
{
    short shown = 0;
    for (const Header* header : m_orderedHeaders)
    {
        if (header->GetId() == id)
            return header->IsVisible() ? shown : -1;
        if (header->IsVisible())
            ++shown;
    }
    return -1;
}

short IssueColumnHeaders::GetHeaderOrderedPosition(Id id) const
{
    for (std::size_t position = 0; position < m_orderedHeaders.size(); ++position)
        if (m_orderedHeaders[position]->GetId() == id)
            return static_cast<short>(position);
    return -1;
}

void IssueColumnHeaders::Reorder(short from, short to)
{
    const short position = GetHeaderIndexFromVisibleIndex(from);
    // A target beyond the shown columns would drop the column from the order.
    if (position < 0 || to < 0 || to >= GetVisibleHeadersCount())
        return;
    Header* header = m_orderedHeaders[position];
    // The column is removed first, so to counts shown positions among the remaining columns.
    m_orderedHeaders.erase(m_orderedHeaders.begin() + position);
    InsertHeaderAfterDelete(to, header);
}

// Inserts at the first slot where to shown columns have been passed: with [A shown, H hidden, C
// shown] and to 1 the header lands between A and H, so hidden columns after the target stay behind
// it; to 0 puts it first.
void IssueColumnHeaders::InsertHeaderAfterDelete(short to, Header* header)
{
    if (to < 0 || static_cast<std::size_t>(to) > m_orderedHeaders.size() + 1)
        return;
    short shown = 0;
    for (std::size_t position = 0; position <= m_orderedHeaders.size(); ++position)
    {
        if (shown == to)
        {
            m_orderedHeaders.insert(m_orderedHeaders.begin() + static_cast<std::ptrdiff_t>(position), header);
            return;
        }
        if (position < m_orderedHeaders.size() && m_orderedHeaders[position]->IsVisible())
            ++shown;
    }
    // Never lose a column: one that finds no place goes to the end.
    m_orderedHeaders.push_back(header);
}

void IssueColumnHeaders::Reset(short dialogId)
{
    for (Header& header : m_headers)
    {
        const Id id = header.GetId();
        // Every fixed column and the Assigned, Title and Status fields become visible and all
        // others hidden; order and sort stay as they are.
        const bool fixed = id.GetBaseId() != ColumnField
                           || IsFieldOf(id, {KV_FieldId::AssignedTo, KV_FieldId::Title, KV_FieldId::TopicStatus});
        header.SetVisible(fixed);
    }
    Resize(dialogId);
}

void IssueColumnHeaders::Resize(short dialogId)
{
    const short listWidth = DGListGetItemWidth(dialogId, columnIssueList);
    // Only shown columns count, by optimal width rather than current width.
    short shownSum = 0;
    short growableSum = 0;
    for (const Header& header : m_headers)
    {
        if (!header.IsVisible())
            continue;
        shownSum = static_cast<short>(shownSum + header.GetOptimalWidth());
        if (header.GetGrowable())
            growableSum = static_cast<short>(growableSum + header.GetOptimalWidth());
    }
    // A list no wider than the shown optimal widths gets every shown column at its optimal width,
    // with no stretching.
    if (shownSum >= listWidth)
    {
        for (Header& header : m_headers)
            if (header.IsVisible())
                header.SetWidth(header.GetOptimalWidth());
        return;
    }
    // No shown column can take the spare width: the widths stay as they are.
    if (growableSum <= 0)
        return;
    // Spare width is shared in proportion to optimal width. Example: shown optimal widths 36, 66,
    // 210, 102, 60, 102, 60 and 60 sum to 696, of which 414 are growable; a 900 px list gives
    // factor 204/414+1, about 1.49, so Title's 210 becomes 313 and both 102 columns 152, totalling
    // 899.
    const double factor = static_cast<double>(listWidth - shownSum) / growableSum + 1.0;
    short total = 0;
    for (Header& header : m_headers)
    {
        // Hidden columns are set too, so one shown later already has its stretched or optimal
        // width.
        header.SetWidth(header.GetGrowable() ? static_cast<short>(header.GetOptimalWidth() * factor)
                                             : header.GetOptimalWidth());
        if (header.IsVisible())
            total = static_cast<short>(total + header.GetWidth());
    }
    // Title takes what truncation left over so the shown columns fill the list exactly; in the
    // example above it gains 1, reaching 314.
    for (Header& header : m_headers)
        if (IsFieldOf(header.GetId(), {KV_FieldId::Title}))
            header.SetWidth(static_cast<short>(header.GetWidth() + listWidth - total));
}
