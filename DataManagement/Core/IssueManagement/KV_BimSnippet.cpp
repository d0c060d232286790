/*
 * Implements a record of four values with plain getters and setters. Each getter returns a copy of
 * its field, and each setter overwrites its field with no check or mark. The strings start empty
 * and the external flag starts false.
 */
#include "KV_BimSnippet.h"

namespace Korvalith_internal {

KV_BimSnippet::KV_BimSnippet() = default;

std::wstring KV_BimSnippet::GetElementReference() const { return m_elementReference; }
void KV_BimSnippet::SetElementReference(const std::wstring& reference) { m_elementReference = reference; }

std::wstring KV_BimSnippet::GetElementReferenceSchema() const { return m_elementReferenceSchema; }
void KV_BimSnippet::SetElementReferenceSchema(const std::wstring& schema) { m_elementReferenceSchema = schema; }

std::wstring KV_BimSnippet::GetAttributeSnippetType() const { return m_snippetType; }
void KV_BimSnippet::SetAttributeSnippetType(const std::wstring& snippetType) { m_snippetType = snippetType; }

bool KV_BimSnippet::GetAttributeIsExternal() const { return m_isExternal; }
void KV_BimSnippet::SetAttributeIsExternal(bool external) { m_isExternal = external; }

} // namespace Korvalith_internal
