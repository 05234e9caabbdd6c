#include "gr32/USoftwareRenderer.h"

#include "gr32/UBitmap32.h"

namespace DudizezAzevoz {

TRenderObject::~TRenderObject() = default;

void TRenderObject::DrawRect(TBitmap32Base*, double, double, double, double, uint32_t, bool) {}

void TSoftwareRenderer::DrawPolygon(std::vector<TFloatPoint>&, bool, uint32_t, int32_t, TBitmap32Base*) {}
void TSoftwareRenderer::DrawRect(TBitmap32Base*, double, double, double, double, uint32_t, bool) {}
void TSoftwareRenderer::DrawShadow(const TFloatRect&, int32_t, int32_t, uint32_t, bool, float, float,
                                   TBitmap32Base*) {}
void TSoftwareRenderer::DrawGradient(const TFloatRect&, const TFloatRect&, int32_t, int32_t, int32_t, float, float,
                                     TBitmap32Base*) {}
int32_t TSoftwareRenderer::DrawLabel(const IModelContext*, const std::string&, const TRect&, TDrawTextParams,
                                     TBitmap32Base* target, bool, bool, uint32_t, uint32_t, bool, uint32_t, int32_t,
                                     int32_t, const TRect&, bool) {
  return target ? 1 : -1;
}
void TSoftwareRenderer::FillScaledRect(const TFloatRect&, uint32_t, uint32_t, bool, float, float, TBitmap32Base*) {}

}  // namespace DudizezAzevoz
