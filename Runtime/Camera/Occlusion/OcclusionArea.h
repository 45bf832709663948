// OcclusionArea: the box of a view volume of baked occlusion; the player stores and exposes it.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Component.h"

class OcclusionArea : public Component
{
public:
    explicit OcclusionArea(MemLabel label) : Component(label), m_Size(1, 1, 1), m_Center(0, 0, 0), m_IsViewVolume(true) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // World half extents (never negative) and centre through the game object's transform.
    Vector3f GetGlobalExtents() const;
    Vector3f GetGlobalCenter() const;

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    bool IsViewVolume() const { return m_IsViewVolume; }
    void SetViewVolume(bool viewVolume) { m_IsViewVolume = viewVolume; }

private:
    Vector3f m_Size;
    Vector3f m_Center;
    bool m_IsViewVolume;
};
