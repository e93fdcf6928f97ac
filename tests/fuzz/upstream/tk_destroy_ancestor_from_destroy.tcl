# tk_destroy_ancestor_from_destroy.tcl -- Tk alone (wish 8.6, Debian 12):
# a frame with two children, the first with a <Destroy> binding that
# destroys ".", the second never mapped (so it has no X window yet).
# Destroying the frame runs the binding, which destroys "." and with it,
# on the server, the frame's X window; Tk then goes on with the frame's
# second child, makes its X window inside the destroyed one, and wish ends
# on the X error BadWindow of that CreateWindow.
#
#   wish tk_destroy_ancestor_from_destroy.tcl
wm geometry . 300x200+0+0
frame .k0 -width 100 -height 100
pack .k0
frame .k0.k2 -width 20 -height 20
place .k0.k2 -x 0 -y 0
canvas .k0.c -width 30 -height 30
update
bind .k0.k2 <Destroy> {destroy .}
destroy .k0
puts "survived"
