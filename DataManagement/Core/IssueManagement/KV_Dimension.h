#pragma once

#include <string>

#include "JsonHelper.h"
#include "KV_3DPoint.h"
#include "KV_ControllableData.h"
#include "KV_Value.h"

namespace Korvalith_internal {

class KV_ViewPoint;

// A dimension drawn between a first and a second point, each with its
// normal, vector and type, and the parameters it is drawn with. The right to
// edit it (470) is taken from the viewpoint once, when it is built; points
// and cells report to the dimension, and the viewpoint asks its dimensions
// for changes.
class KV_Dimension : public KV_ControllableData
{
public:
    explicit KV_Dimension(KV_ViewPoint* viewpoint);
    // Every member of other, unmarked, for the viewpoint (a viewpoint copy);
    // the right to edit is the viewpoint's.
    KV_Dimension(KV_ViewPoint* viewpoint, const KV_Dimension& other);
    // A dimension always belongs to a viewpoint; copies are built through it.
    KV_Dimension(const KV_Dimension&) = delete;
    KV_Dimension& operator=(const KV_Dimension&) = delete;
    ~KV_Dimension() override;

    const KV_3DPoint& GetFirstPoint() const;
    const KV_3DPoint& GetFirstNormal() const;
    const KV_3DPoint& GetFirstVector() const;
    unsigned GetFirstType() const;
    const KV_3DPoint& GetSecondPoint() const;
    const KV_3DPoint& GetSecondNormal() const;
    const KV_3DPoint& GetSecondVector() const;
    unsigned GetSecondType() const;
    bool GetIsPointToPoint() const;
    const KV_3DPoint& GetUpVector() const;
    const KV_3DPoint& GetDirToCameraVector() const;
    std::wstring GetColor() const;
    double GetLineWidth() const;
    double GetTextHeight() const;
    unsigned GetFirstPointSymbol() const;
    unsigned GetSecondPointSymbol() const;
    double GetEndPointSymbolHeight() const;
    std::wstring GetExtendedData() const;

    // These three check 470 first, even when nothing differs.
    void SetFirstPoint(const KV_3DPoint& point, const KV_3DPoint& normal, const KV_3DPoint& vector, unsigned type);
    void SetSecondPoint(const KV_3DPoint& point, const KV_3DPoint& normal, const KV_3DPoint& vector, unsigned type);
    void SetAdditionalParameters(bool pointToPoint, const KV_3DPoint& upVector, const KV_3DPoint& dirToCamera,
                                 const std::wstring& color, double lineWidth, double textHeight,
                                 unsigned firstPointSymbol, unsigned secondPointSymbol, double endPointSymbolHeight);
    // Checks the right only when the text differs.
    void SetExtendedData(const std::wstring& data);

    // Server dimension object. Point members are required: a missing or
    // ill-typed one ends the merge there; the other members are optional.
    void Merge(const WValue& value, bool force);
    rapidjson::Value GetAsJsonObject(JsonAllocator& allocator) const;

private:
    void Initialize(KV_ViewPoint* viewpoint);

    KV_3DPoint m_firstPoint;
    KV_3DPoint m_firstNormal;
    KV_3DPoint m_firstVector;
    KV_Value<unsigned> m_firstType;
    KV_3DPoint m_secondPoint;
    KV_3DPoint m_secondNormal;
    KV_3DPoint m_secondVector;
    KV_Value<unsigned> m_secondType;
    KV_Value<bool> m_isPointToPoint;
    KV_3DPoint m_upVector;
    KV_3DPoint m_dirToCameraVector;
    KV_Value<std::wstring> m_color;
    KV_Value<double> m_lineWidth;
    KV_Value<double> m_textHeight;
    KV_Value<unsigned> m_firstPointSymbol;
    KV_Value<unsigned> m_secondPointSymbol;
    KV_Value<double> m_endPointSymbolHeight;
    KV_Value<std::wstring> m_extendedData;
};

} // namespace Korvalith_internal
