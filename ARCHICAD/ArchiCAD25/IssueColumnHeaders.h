#pragma once

#include "KV_FieldId.h"
#include "Location.h"
#include "UniString.h"
#include "XMLChannels.h"

#include <string>
#include <vector>

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

// The issue list's column model: eighteen fixed columns, their display order,
// widths and visibility, the sorted column, and one layout file per user and
// project. A header index (0..17) names a column in the default order; a header
// item number (1-based) names a shown column in display order.
class IssueColumnHeaders
{
public:
    enum BaseId : int
    {
        ColumnNr = 0,
        ColumnModified = 1,
        ColumnCreator = 2,
        ColumnFavorites = 3,
        ColumnAction = 4,
        ColumnField = 100
    };

    // A column's identity: a fixed kind, or ColumnField with a project field.
    class Id
    {
    public:
        Id(BaseId baseId);
        Id(Korvalith_internal::KV_FieldId fieldId);
        bool operator==(const Id& other) const;
        bool operator!=(const Id& other) const { return !(*this == other); }
        BaseId GetBaseId() const { return m_baseId; }
        Korvalith_internal::KV_FieldId GetFieldId() const { return m_fieldId; }

    private:
        BaseId m_baseId;
        Korvalith_internal::KV_FieldId m_fieldId;
    };

    // One column; availability and enablement are fixed when it is built.
    class Header
    {
    public:
        Header(Id id, Korvalith_internal::KV_Project* project, bool visible, GS::UniString caption, bool growable,
               short optimalChars);

        Id GetId() const { return m_id; }
        bool GetDragable() const { return m_dragable; }
        bool GetGrowable() const { return m_growable; }
        short GetOptimalChars() const { return m_optimalChars; }
        short GetMinimalWidth() const { return m_minimalWidth; }
        short GetOptimalWidth() const { return m_optimalWidth; }
        GS::UniString GetHeaderString() const { return m_headerString; }
        short GetWidth() const { return m_width; }
        short GetAlignedFlag() const { return m_alignedFlag; }
        short GetTruncFlag() const { return m_truncFlag; }
        bool GetAvailable() const { return m_available; }
        bool GetEnabled() const { return m_enabled; }
        // Shown: available and visible.
        bool IsVisible() const { return m_available && m_visible; }
        bool IsVisibleOnList() const { return m_visibleOnList; }
        void SetWidth(short width) { m_width = width; }
        // A column the chooser does not offer stays visible.
        void SetVisible(bool visible) { m_visible = visible || !m_visibleOnList; }

        bool ReadFromXML(GS::XMLIChannel& channel);
        bool WriteToXML(GS::XMLOChannel& channel) const;

    private:
        Id m_id;
        bool m_dragable;
        bool m_growable;
        short m_optimalChars;
        short m_minimalWidth;
        short m_optimalWidth;
        GS::UniString m_headerString;
        short m_width;
        short m_alignedFlag;
        short m_truncFlag;
        bool m_available;
        bool m_enabled;
        bool m_visible;
        bool m_visibleOnList;
    };

    IssueColumnHeaders();
    // The ordered headers point into the headers: no copies.
    IssueColumnHeaders(const IssueColumnHeaders&) = delete;
    IssueColumnHeaders& operator=(const IssueColumnHeaders&) = delete;

    // Rebuilds the model for the project (null: the offline file project); always true.
    bool Initialize(Korvalith_internal::KV_Project* project, std::wstring userEmail, short dialogId, short listItem);
    // Applies the layout file when there is one; true when it exists. A file that cannot be read (no regular
    // file of the user's, larger than CFile::MaxSmallFileBytes, no layout) is moved aside and the user told so.
    bool ReadFromPreferences();
    // Writes the layout file; false when refused: a file there that could not be read stays until it
    // can be moved aside.
    bool WriteToPreferences();
    // The layout file; an empty location when the user has no e-mail or the project GUID is not a valid one.
    IO::Location GetPreferencesLocation();
    bool ReadFromXML(GS::XMLIChannel& channel);
    bool WriteToXML(GS::XMLOChannel& channel);
    // Writes the shown columns into the list's tab fields and header items.
    void SetTab(short dialogId, short listItem);
    // Ends the model's use for the current project.
    void Destroy();

    short GetVisibleHeadersCount() const;
    // Position in the ordered headers of the shown column at shown position v; -1 when none.
    short GetHeaderIndexFromVisibleIndex(short v) const;
    void SetHeaderWidth(short v, short width);
    int GetHeaderCount() const { return static_cast<int>(m_headers.size()); }
    Header* GetHeader(int index) { return &m_headers[static_cast<size_t>(index)]; }
    const Header* GetConstHeader(int index) const { return &m_headers[static_cast<size_t>(index)]; }
    std::vector<Header*> GetOrderedHeaders() const { return m_orderedHeaders; }
    // 0-based position among the shown columns; -1 when not shown.
    short GetVisibleHeaderPosition(Id id) const;
    // Position in the ordered headers; -1 when absent.
    short GetHeaderOrderedPosition(Id id) const;
    // Moves the shown column at shown position from to shown position to.
    void Reorder(short from, short to);
    void InsertHeaderAfterDelete(short to, Header* header);
    short GetSortedHeaderIndex() const { return m_sortedHeaderIndex; }
    void SetSortedHeaderIndex(short index) { m_sortedHeaderIndex = index; }
    bool GetSortedUp() const { return m_sortedUp; }
    void SetSortedUp(bool up) { m_sortedUp = up; }
    // Default visibility, then Resize.
    void Reset(short dialogId);
    // Fits the column widths to the list width.
    void Resize(short dialogId);

private:
    std::vector<Header> m_headers;
    std::vector<Header*> m_orderedHeaders;
    short m_sortedHeaderIndex = 0;
    bool m_sortedUp = true;
    bool m_initialized = false;
    GS::UniString m_projectGuid;
    std::wstring m_userEmail;
    // Why the file at the layout path was not read, while it could not be moved aside; empty when none.
    std::string m_unreadableKept;
};
