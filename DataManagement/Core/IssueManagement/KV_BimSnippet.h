#pragma once

#include <string>

namespace Korvalith_internal {

// A BIM snippet of a topic. A plain record: setting a value checks no right
// and marks nothing, so it may be filled also while the issue publishes.
// Created and destroyed only by its issue.
class KV_BimSnippet
{
public:
    KV_BimSnippet();

    std::wstring GetElementReference() const;
    void SetElementReference(const std::wstring& reference);
    std::wstring GetElementReferenceSchema() const;
    void SetElementReferenceSchema(const std::wstring& schema);
    std::wstring GetAttributeSnippetType() const;
    void SetAttributeSnippetType(const std::wstring& snippetType);
    bool GetAttributeIsExternal() const;
    void SetAttributeIsExternal(bool external);

private:
    std::wstring m_elementReference;
    std::wstring m_elementReferenceSchema;
    std::wstring m_snippetType;
    bool m_isExternal = false;
};

} // namespace Korvalith_internal
