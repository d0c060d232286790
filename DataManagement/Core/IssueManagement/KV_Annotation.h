#pragma once

#include <string>

#include "JsonHelper.h"
#include "KV_3DPoint.h"
#include "KV_ControllableData.h"
#include "KV_Value.h"

namespace Korvalith_internal {

class KV_ViewPoint;

// The colour of annotations made from lines (alpha first, as BCF writes colours).
inline const std::wstring annotationDefaultColor = L"ffff0000";

// A markup element in a plane of the model: its origin, the plane's normal,
// a width and a height point, with line style, end symbols and optional
// text. The right to edit it (460) is taken from the viewpoint once, when it
// is built; points and cells report to the annotation, and the viewpoint
// asks its annotations for changes.
class KV_Annotation : public KV_ControllableData
{
public:
    explicit KV_Annotation(KV_ViewPoint* viewpoint);
    KV_Annotation(KV_ViewPoint* viewpoint, const KV_3DPoint& normal, const KV_3DPoint& origin,
                  const KV_3DPoint& widthPoint, const KV_3DPoint& heightPoint, unsigned type, double lineWidth,
                  const std::wstring& color);
    // Every member of other, unmarked, for the viewpoint (a viewpoint copy);
    // the right to edit is the viewpoint's.
    KV_Annotation(KV_ViewPoint* viewpoint, const KV_Annotation& other);
    // An annotation always belongs to a viewpoint; copies are built through it.
    KV_Annotation(const KV_Annotation&) = delete;
    // Checks 460, then sets normal, origin, width and height point, type,
    // line width and colour of the other annotation (nothing else).
    KV_Annotation& operator=(const KV_Annotation& other);
    ~KV_Annotation() override;

    const KV_3DPoint& GetNormal() const;
    const KV_3DPoint& GetOrigin() const;
    const KV_3DPoint& GetWidthPoint() const;
    const KV_3DPoint& GetHeightPoint() const;
    unsigned GetType() const;
    double GetLineWidth() const;
    std::wstring GetColor() const;
    unsigned GetLineType() const;
    unsigned GetLineStartPointSymbol() const;
    unsigned GetLineEndPointSymbol() const;
    std::wstring GetText() const;
    double GetCharacterWidth() const;
    std::wstring GetExtendedData() const;

    // Checks 460 first, even when nothing differs.
    void Set(const KV_3DPoint& normal, const KV_3DPoint& origin, const KV_3DPoint& widthPoint,
             const KV_3DPoint& heightPoint, unsigned type, double lineWidth, const std::wstring& color);
    // Checks 460, sets the normal and scales it to length 1.
    void SetNormal(const KV_3DPoint* normal);
    // Scales the normal to length 1; a (near) zero normal becomes (0, 0, 1).
    void NormalizeNormal();
    // The horizontal normal perpendicular to the width direction (for a
    // vertical width direction one in its vertical plane), normalised.
    void CreateNormal();
    // The normal of the plane spanned by both width directions, normalised;
    // false (the normal kept, normalised) when they are parallel or one is zero.
    bool CreateNormal(const KV_Annotation* other);
    // These check the right only through the cells of values that differ.
    void SetLineParameters(unsigned lineType, unsigned startPointSymbol, unsigned endPointSymbol);
    void SetTextParameters(const std::wstring& text, double characterWidth);
    void SetExtendedData(const std::wstring& data);

    // Server annotation object. The four points are required: a missing or
    // ill-typed one ends the merge there; the other members are optional.
    void Merge(const WValue& value, bool force);
    rapidjson::Value GetAsJsonObject(JsonAllocator& allocator) const;

private:
    void Initialize(KV_ViewPoint* viewpoint);

    KV_3DPoint m_normal;
    KV_3DPoint m_origin;
    KV_3DPoint m_widthPoint;
    KV_3DPoint m_heightPoint;
    KV_Value<unsigned> m_type;
    KV_Value<double> m_lineWidth;
    KV_Value<std::wstring> m_color;
    KV_Value<unsigned> m_lineType;
    KV_Value<unsigned> m_lineStartPointSymbol;
    KV_Value<unsigned> m_lineEndPointSymbol;
    KV_Value<std::wstring> m_text;
    KV_Value<double> m_characterWidth;
    KV_Value<std::wstring> m_extendedData;
};

} // namespace Korvalith_internal
