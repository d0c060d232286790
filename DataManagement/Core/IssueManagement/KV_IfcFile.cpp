/*
 * Holds the file reference of an issue: a name, a date, a reference text, two IFC GlobalIds and an
 * external flag, each in a cell bound to FileReferenceEdit. Texts go through whitespace
 * normalisation before they are stored. The GlobalIds are also checked for IFC format, and bad
 * input is either refused with an exception or, in the tolerant form, ignored. Rights come down to
 * one rule: any operation is allowed unless the owning issue is publishing, in which case
 * TryOperationAllowed throws. Both notification hooks are empty.
 */
#include "KV_IfcFile.h"

#include "Conversions.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_Issue.h"

namespace Korvalith_internal {

KV_IfcFile::KV_IfcFile()
    : m_name(this, L""), m_date(this), m_reference(this, L""), m_projectGlobalId(this, L""),
      m_spatialStructureElementGlobalId(this, L""), m_external(this, false)
{
    Bind();
}

// The issue is kept both as the parent and as m_issue, which TryOperationAllowed asks whether
// publishing is active.
KV_IfcFile::KV_IfcFile(KV_Issue* issue)
    : KV_ControllableData(static_cast<KV_ControllableData*>(issue)), m_name(this, L""), m_date(this),
      m_reference(this, L""), m_projectGlobalId(this, L""), m_spatialStructureElementGlobalId(this, L""),
      m_external(this, false), m_issue(issue)
{
    Bind();
}

KV_IfcFile::~KV_IfcFile() = default;

// assign replaces the cell list rather than appending to it, so a second call would not list any
// cell twice.
void KV_IfcFile::Bind()
{
    m_name.SetParameters(this, true, KV_Operation::FileReferenceEdit);
    m_date.SetParameters(this, true, KV_Operation::FileReferenceEdit);
    m_reference.SetParameters(this, true, KV_Operation::FileReferenceEdit);
    m_projectGlobalId.SetParameters(this, true, KV_Operation::FileReferenceEdit);
    m_spatialStructureElementGlobalId.SetParameters(this, true, KV_Operation::FileReferenceEdit);
    m_external.SetParameters(this, true, KV_Operation::FileReferenceEdit);
    m_cells.assign({&m_name, &m_date, &m_reference, &m_projectGlobalId, &m_spatialStructureElementGlobalId,
                    &m_external});
}

void KV_IfcFile::NotifyChildNodeChanged() {}

void KV_IfcFile::NotifyChildNodeUpdated() {}

// Every operation is allowed for every user; the only refusal comes from TryOperationAllowed.
bool KV_IfcFile::IsOperationAllowed(KV_Operation, const KV_User*) const { return true; }

void KV_IfcFile::TryOperationAllowed(KV_Operation) const
{
    // The operation is ignored: while the issue is publishing, any change is refused with
    // OperationDenied.
    if (m_issue != nullptr && m_issue->IsPublishActive())
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_PublishActive, 0);
}

// ---------------------------------------------------------------- text cells

void KV_IfcFile::SetText(KV_Value<std::wstring>& cell, const std::wstring& text)
{
    cell.Set(KV_Helper::RemoveExcessWhiteSpace(text));
}

void KV_IfcFile::SetGlobalId(KV_Value<std::wstring>& cell, const std::wstring& globalId, bool tolerant)
{
    // Normalised first, so the format check sees the text that is stored; an empty result passes
    // and clears the cell.
    const std::wstring normalised = KV_Helper::RemoveExcessWhiteSpace(globalId);
    if (!normalised.empty() && !Conversions::IsValidIfcGuid(normalised))
    {
        // Tolerant mode drops a bad GlobalId silently and keeps the old value; strict mode throws
        // before the cell changes.
        if (tolerant)
            return;
        throw KV_Exception(KV_ErrorCode::InvalidIfcGuid, L"The ifcGuid does not have a valid format", 0);
    }
    cell.Set(normalised);
}

std::wstring KV_IfcFile::GetName() const { return m_name.GetValue(); }
void KV_IfcFile::SetName(const std::wstring& name) { SetText(m_name, name); }

std::wstring KV_IfcFile::GetReference() const { return m_reference.GetValue(); }
void KV_IfcFile::SetReference(const std::wstring& reference) { SetText(m_reference, reference); }

std::wstring KV_IfcFile::GetProjectIfcGlobalId() const { return m_projectGlobalId.GetValue(); }

// The one-argument form is strict.
void KV_IfcFile::SetProjectIfcGlobalId(const std::wstring& globalId) { SetProjectIfcGlobalId(globalId, false); }

void KV_IfcFile::SetProjectIfcGlobalId(const std::wstring& globalId, bool tolerant)
{
    SetGlobalId(m_projectGlobalId, globalId, tolerant);
}

std::wstring KV_IfcFile::GetSpatialStructureElementIfcGlobalId() const
{
    return m_spatialStructureElementGlobalId.GetValue();
}

void KV_IfcFile::SetSpatialStructureElementIfcGlobalId(const std::wstring& globalId)
{
    SetSpatialStructureElementIfcGlobalId(globalId, false);
}

void KV_IfcFile::SetSpatialStructureElementIfcGlobalId(const std::wstring& globalId, bool tolerant)
{
    SetGlobalId(m_spatialStructureElementGlobalId, globalId, tolerant);
}

// ---------------------------------------------------------------- date and flag

std::wstring KV_IfcFile::GetDate() const { return m_date.GetValue(); }
std::wstring KV_IfcFile::GetISODate() const { return m_date.GetValue(1u); }
std::uint64_t KV_IfcFile::GetEpochDate() const { return m_date.GetEpoch(); }
// Both date setters write the same cell, so the later call wins; unlike the names, date text is
// not normalised here.
void KV_IfcFile::SetDate(const std::wstring& text) { m_date.Set(text); }
void KV_IfcFile::SetEpochDate(std::uint64_t seconds) { m_date.SetEpoch(seconds); }

bool KV_IfcFile::IsExternal() const { return m_external.GetValue(); }
void KV_IfcFile::SetExternal(bool external) { m_external.Set(external); }

} // namespace Korvalith_internal
