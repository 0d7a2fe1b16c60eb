/*
 * Draws a 3D scene of Lab points and axes with plain 2D painting and no depth buffer. Spheres
 * become shaded discs and axes become short line segments, each projected through the camera and
 * stored with its depth. The elements are then sorted from far to near and painted in that order,
 * so nearer ones cover those behind. Anything that cannot be projected to a usable position is
 * dropped before sorting.
 */
#include "preview/ui/ql_scatter_painter.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include "preview/ui/ql_style.h"
#include "preview/ui/ql_view_painters.h"

namespace palomir {

namespace {

// One disc or segment in view coordinates, with its colour already lit, so that both kinds can be
// sorted in one list.
struct Element {
    double depth = 0;
    bool disc = false;
    QPointF a;        // disc centre, or segment start
    QPointF b;        // segment end
    double size = 0;  // disc radius or segment width
    QColor lit;
};

// Lights stay fixed in the world: 0.5 ambient plus 0.7 from the directional light at (1, 1, 2).
QLColor shade(const QLColor& diffuse, QLVec3 p, QLVec3 camera) {
    static const QLVec3 light = normalized({1, 1, 2});
    // The normal is taken to point at the camera, so a whole disc or segment gets a single
    // brightness that changes as the view turns.
    const QLVec3 n = normalized(camera - p);
    // The factor stays between 0.5 and 1: a dot product of 0.5 gives 0.85, one of 1 would give 1.2
    // and is capped, and a negative one adds nothing.
    const double k = std::min(1.0, 0.5 + 0.7 * std::max(0.0, dot(n, light)));
    return {diffuse.r * k, diffuse.g * k, diffuse.b * k, diffuse.a};
}

// Accepts points up to one viewport size beyond each edge, so a segment leaving the view is still
// drawn up to the clip. A viewport from 0 to 400 takes x from -400 to 800. Huge or non-finite
// coordinates from points close to the camera are refused.
bool usable(const QPointF& p, const QRectF& viewport) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    return p.x() >= viewport.left() - viewport.width() && p.x() <= viewport.right() + viewport.width() &&
           p.y() >= viewport.top() - viewport.height() && p.y() <= viewport.bottom() + viewport.height();
}

QColor withAlpha(const QLColor& c, double alpha) {
    QColor q = toQColor(c);
    // Replaces the colour's own alpha with the node's opacity; the two are not multiplied.
    q.setAlphaF(static_cast<float>(alpha));
    return q;
}

}  // namespace

void paintLabScatter(QPainter& painter, const QRectF& viewport, const QLLabScatterScene& scene,
                     const QLCamera& camera) {
    if (viewport.width() <= 0 || viewport.height() <= 0) return;
    const QLVec3 eye = camera.position();
    // Minimum sizes are set in device pixels, so distant points and thin axes do not vanish. At a
    // scale of 2 the smallest radius is 0.375 units.
    const double minRadius = 0.75 / deviceScale(painter);
    const double minWidth = 1.0 / deviceScale(painter);
    std::vector<Element> elements;

    const auto project = [&](QLVec3 p) -> std::optional<QLCamera::Projection> {
        auto projected = camera.project(p, viewport.width(), viewport.height());
        if (!projected) return std::nullopt;
        // The projection is relative to the viewport's own corner, so its origin is added to get
        // painter coordinates.
        projected->x += viewport.x();
        projected->y += viewport.y();
        if (!usable({projected->x, projected->y}, viewport)) return std::nullopt;
        return projected;
    };
    const auto addSphere = [&](const QLSceneNode& node) {
        const auto p = project(node.position);
        if (!p) return;
        // Perspective size: with a focal length of 600, a radius of 0.02 at depth 3 becomes 600 *
        // 0.02 / 3 = 4.
        const double r = std::max(minRadius, p->focal * node.radius / p->depth);
        if (!std::isfinite(r)) return;
        elements.push_back(
            {p->depth, true, {p->x, p->y}, {}, r, withAlpha(shade(node.diffuse, node.position, eye), node.opacity)});
    };
    // Splits the axis into 16 pieces, each with the depth of its own midpoint. As one line it
    // would have a single depth and be drawn wholly in front of or behind a given disc.
    const auto addAxis = [&](const QLSceneNode& node, QLVec3 direction) {
        const QLColor lit = node.diffuse;
        constexpr int segments = 16;
        for (int i = 0; i < segments; ++i) {
            // Runs from -0.5 to 0.5 of the height, so the axis is centred on the origin. The first
            // piece goes from -0.5 to -0.4375.
            const QLVec3 s = direction * (node.height * (static_cast<double>(i) / segments - 0.5));
            const QLVec3 e = direction * (node.height * (static_cast<double>(i + 1) / segments - 0.5));
            const QLVec3 mid = (s + e) * 0.5;
            const auto ps = project(s);
            const auto pe = project(e);
            const auto pm = project(mid);
            // Drops just this piece, so the part of an axis that can be projected still shows.
            if (!ps || !pe || !pm) continue;
            const double width = std::max(minWidth, pm->focal * 2 * node.radius / pm->depth);
            elements.push_back({pm->depth,
                                false,
                                {ps->x, ps->y},
                                {pe->x, pe->y},
                                width,
                                withAlpha(shade(lit, mid, eye), node.opacity)});
        }
    };

    for (const QLSceneNode& node : scene.nodes) {
        switch (node.kind) {
        case QLSceneNode::Kind::cylinder: {
            // The node's name chooses the world direction: "a" runs along x, "b" along z, and
            // other cylinders along the vertical y.
            const QLVec3 direction = node.name == "a"   ? QLVec3{1, 0, 0}
                                     : node.name == "b" ? QLVec3{0, 0, 1}
                                                        : QLVec3{0, 1, 0};
            addAxis(node, direction);
            break;
        }
        case QLSceneNode::Kind::sphere: addSphere(node); break;
        case QLSceneNode::Kind::container:
            // Children are drawn as spheres at their own positions, with no offset from the
            // container, so they must already be in world coordinates.
            for (const QLSceneNode& child : node.children) addSphere(child);
            break;
        default: break;
        }
    }
    // Larger depths come first. The stable sort keeps scene order for equal depths, so coinciding
    // points do not swap between paints.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const Element& l, const Element& r) { return l.depth > r.depth; });

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(viewport, Qt::IntersectClip);
    for (const Element& e : elements) {
        if (e.disc) {
            QRadialGradient gradient(e.a, e.size);
            gradient.setColorAt(0, e.lit);
            QColor rim = e.lit;
            // Darkening the rim to 70 % makes the flat disc look round; the alpha is kept so that
            // translucent points stay even.
            rim.setRgbF(rim.redF() * 0.7f, rim.greenF() * 0.7f, rim.blueF() * 0.7f, rim.alphaF());
            gradient.setColorAt(1, rim);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(e.a, e.size, e.size);
        } else {
            QPen pen(e.lit, e.size);
            // Flat caps end exactly at the shared points; longer caps would overlap the next piece
            // and show as darker spots on a translucent axis.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(e.a, e.b);
        }
    }
    painter.restore();
}

}  // namespace palomir
