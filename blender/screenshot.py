"""The README's picture of the add-on: Suzanne, whose eyes are bodies of
their own, checked, in edit mode with the faces outside the largest body
selected, the sidebar on the add-on's tab. Run by blender/screenshot.sh
(Blender with a window, on a virtual display, events simulated)."""

import pathlib
import sys

import bpy

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import stlgeoutils_blender  # noqa: E402

OUT = sys.argv[sys.argv.index("--") + 1]

stlgeoutils_blender.register()
panel = stlgeoutils_blender.panel.STLGEOUTILS_PT_bodies
drawn = []
_draw = panel.draw


def draw(self, context):
    drawn.append(True)
    _draw(self, context)


panel.draw = draw

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
bpy.ops.mesh.primitive_monkey_add()
bpy.ops.stlgeoutils.check()
bpy.ops.object.mode_set(mode="EDIT")
bpy.ops.stlgeoutils.select_outside_largest()

window = bpy.context.window
area = next(a for a in window.screen.areas if a.type == "VIEW_3D")
space = area.spaces.active
space.show_region_ui = True
space.overlay.show_stats = True
state = {"steps": 0, "y": None}


def sidebar():
    return next(r for r in area.regions if r.type == "UI")


def click(x, y):
    window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
    window.event_simulate(type="LEFTMOUSE", value="PRESS", x=x, y=y)
    window.event_simulate(type="LEFTMOUSE", value="RELEASE", x=x, y=y)


def step():
    state["steps"] += 1
    region = sidebar()
    if state["steps"] == 1:
        # The splash screen of a factory start takes the events first.
        window.event_simulate(type="ESC", value="PRESS")
        window.event_simulate(type="ESC", value="RELEASE")
        with bpy.context.temp_override(window=window, area=area, region=next(
                r for r in area.regions if r.type == "WINDOW")):
            bpy.ops.view3d.view_axis(type="FRONT")
            bpy.ops.view3d.view_all()
        return 0.5
    if 2 <= state["steps"] <= 8:
        # Wider, for the table: the sidebar's left edge dragged to the left,
        # one event a tick (hover, press, moves, release).
        x, y = state.setdefault("edge", (region.x + 1, region.y + region.height // 2))
        n = state["steps"] - 2
        if n == 0:
            window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
        elif n == 1:
            window.event_simulate(type="LEFTMOUSE", value="PRESS", x=x, y=y)
        elif n < 6:
            window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x - 80 * (n - 1), y=y)
        else:
            window.event_simulate(type="LEFTMOUSE", value="RELEASE", x=x - 320, y=y)
        return 0.2
    if drawn and state["steps"] > 9:
        # The 3D view alone, its sidebar with it.
        with bpy.context.temp_override(window=window, area=area):
            bpy.ops.screen.screenshot_area(filepath=OUT)
        print("screenshot: %s" % OUT)
        bpy.ops.wm.quit_blender()
        return None
    if state["steps"] > 80:
        print("screenshot: the add-on's tab was not found", file=sys.stderr)
        bpy.ops.wm.quit_blender()
        return None
    if not drawn:
        # The tabs stand in a column at the sidebar's right edge: click down
        # it until the add-on's panel is the one drawn.
        top = region.y + region.height - 10
        state["y"] = top if state["y"] is None else state["y"] - 12
        click(region.x + region.width - 10, state["y"])
    return 0.25


bpy.app.timers.register(step, first_interval=1.0)
