#pragma once

#include <string>

namespace Korvalith_internal {

class KV_ViewPoint;

// One stored component of a viewpoint: fixed size, so the store keeps them in
// one growable array and copies them as plain bytes. Callers name it
// KV_Component::component; it sits at namespace scope so that headers can
// declare it without including this one.
//
// Both texts are ASCII, one byte a character: a compressed IFC GlobalId is 22
// characters of a 64-character ASCII alphabet, and a colour is hexadecimal
// text. How the store narrows other input is said in KV_ComponentStore.h.
struct KV_ComponentRecord
{
    static constexpr int GLOBAL_ID_LENGTH = 22; // compressed IFC GlobalId
    static constexpr int COLOR_LENGTH = 8;

    char ifcGuid[GLOBAL_ID_LENGTH + 1]; // zero-terminated
    char color[COLOR_LENGTH + 1];       // zero-terminated, empty when not coloured
    bool visible;
    bool selected;
};

// A view onto one component record of a viewpoint. The viewpoint's cursor and
// every component iterator hold one view each and point it at the current
// record. The view owns nothing and is valid while the store keeps its
// records in place.
class KV_Component
{
public:
    using component = KV_ComponentRecord;

    KV_Component();
    explicit KV_Component(KV_ViewPoint* viewPoint);

    void Reference(component* record);
    component* GetReference() const;
    KV_ViewPoint* GetViewPoint() const;

    // The getters and setters throw KV_Exception 6 while the view is bound to
    // no record.
    std::wstring GetIfcGlobalId() const;
    std::wstring GetColor() const;
    // Stores at most 8 characters (each one outside ASCII as '?') and marks
    // the viewpoint changed; no rights check, and the store's counters and
    // colour sets are left as they are.
    void SetColor(const std::wstring& color);
    bool IsSelected() const;
    // The flag setters only write the record: no mark, no counters.
    void SetSelected(bool selected);
    bool IsVisible() const;
    void SetVisible(bool visible);

private:
    component& Record() const;

    component* m_record = nullptr;
    KV_ViewPoint* m_viewPoint = nullptr;
};

} // namespace Korvalith_internal
