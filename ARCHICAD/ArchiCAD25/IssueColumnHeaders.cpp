#include "IssueColumnHeaders.h"

// Placeholder bodies: the column model is filled in by its own change.

IssueColumnHeaders::Id::Id(BaseId baseId) : m_baseId(baseId), m_fieldId(Korvalith_internal::KV_FieldId::None) {}

IssueColumnHeaders::Id::Id(Korvalith_internal::KV_FieldId fieldId) : m_baseId(ColumnField), m_fieldId(fieldId) {}

bool IssueColumnHeaders::Id::operator==(const Id& other) const
{
    return m_baseId == other.m_baseId && (m_baseId != ColumnField || m_fieldId == other.m_fieldId);
}

IssueColumnHeaders::Header::Header(Id id, Korvalith_internal::KV_Project*, bool visible, GS::UniString caption,
                                   bool growable, short optimalChars)
    : m_id(id), m_dragable(id.GetBaseId() != ColumnNr), m_growable(growable), m_optimalChars(optimalChars),
      m_minimalWidth(static_cast<short>(growable ? 48 : optimalChars * 6)),
      m_optimalWidth(static_cast<short>(optimalChars * 6)), m_headerString(caption),
      m_width(static_cast<short>(optimalChars * 6)), m_alignedFlag(id.GetBaseId() == ColumnFavorites ? 0x100 : 0),
      m_truncFlag(0x1000), m_available(true), m_enabled(true), m_visible(visible), m_visibleOnList(true)
{
}

bool IssueColumnHeaders::Header::ReadFromXML(GS::XMLIChannel&) { return true; }
bool IssueColumnHeaders::Header::WriteToXML(GS::XMLOChannel&) const { return true; }

IssueColumnHeaders::IssueColumnHeaders() = default;

bool IssueColumnHeaders::Initialize(Korvalith_internal::KV_Project*, std::wstring, short, short) { return true; }
bool IssueColumnHeaders::ReadFromPreferences() { return false; }
bool IssueColumnHeaders::WriteToPreferences() { return true; }
IO::Location IssueColumnHeaders::GetPreferencesLocation() { return IO::Location(); }
bool IssueColumnHeaders::ReadFromXML(GS::XMLIChannel&) { return true; }
bool IssueColumnHeaders::WriteToXML(GS::XMLOChannel&) { return true; }
void IssueColumnHeaders::SetTab(short, short) {}
void IssueColumnHeaders::Destroy() {}
short IssueColumnHeaders::GetVisibleHeadersCount() const { return 0; }
short IssueColumnHeaders::GetHeaderIndexFromVisibleIndex(short) const { return -1; }
void IssueColumnHeaders::SetHeaderWidth(short, short) {}
short IssueColumnHeaders::GetVisibleHeaderPosition(Id) const { return -1; }
short IssueColumnHeaders::GetHeaderOrderedPosition(Id) const { return -1; }
void IssueColumnHeaders::Reorder(short, short) {}
void IssueColumnHeaders::InsertHeaderAfterDelete(short, Header*) {}
void IssueColumnHeaders::Reset(short) {}
void IssueColumnHeaders::Resize(short) {}
