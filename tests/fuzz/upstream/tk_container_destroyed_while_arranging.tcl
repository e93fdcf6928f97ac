# tk_container_destroyed_while_arranging.tcl -- Tk alone (wish 8.6.13,
# Debian 12): a frame packed (or gridded) into ".", with an X window of its
# own already, whose <Configure> binding destroys it, and whose child's
# <Destroy> binding destroys ".".  The packer's idle arrangement of "."
# resizes the frame; Tk delivers the frame's ConfigureNotify at once, the
# binding destroys the frame, the child's binding destroys "." while the
# frame is half destroyed, and the packer, back from the resize, reads the
# window of the container that is gone: SIGSEGV in ArrangePacking (in
# ArrangeGrid with "grid .f").  The packer is told to stop when a content
# window is unlinked from its container, but here "."'s destruction
# unlinks the frame first, and says nothing.
#
#   wish tk_container_destroyed_while_arranging.tcl
frame .f -width 50 -height 50
frame .f.c -width 10 -height 10
place .f.c -x 0 -y 0
winfo id .f
bind .f.c <Destroy> {destroy .}
bind .f <Configure> {destroy .f}
pack .f
update idletasks
puts stderr survived
exit 0
