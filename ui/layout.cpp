#include "ui/layout.h"

#include "ui/ui_scale.h"

CLayoutResource::CLayoutResource(int direction, int id) : IBaseResource(RESOURCE_LAYOUT, id), direction(direction) {
    rect = {};
}

bool CLayoutResource::Draw(HDC) { return true; }

bool CLayoutResource::Place(int left, int top, int right, int bottom) {
    rect = {left, top, right, bottom};
    if (children.size() != weights.size()) return false;
    std::vector<UiRect> placed;
    if (!PlaceWeighted(direction, rect, margins, spacing, weights, UiScale(), &placed)) return false;
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->Place(placed[i].left, placed[i].top, placed[i].right, placed[i].bottom);
    }
    if (background) background->Place(left, top, right, bottom);
    return true;
}

void CLayoutResource::AddChild(IBaseResource* child, unsigned weight) {
    children.push_back(child);
    weights.push_back(weight);
}

CSpacerResource::CSpacerResource(int id) : IBaseResource(RESOURCE_SPACER, id) { rect = {}; }

bool CSpacerResource::Draw(HDC) { return true; }

bool CSpacerResource::Place(int left, int top, int right, int bottom) {
    rect = {left, top, right, bottom};
    return true;
}
