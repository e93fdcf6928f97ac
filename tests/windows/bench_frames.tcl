# bench_frames.tcl -- ./run bench-windows: the widget's redraw loop against
# a raw WGL loop drawing the same, side by side in one wish86.exe under
# Wine:  wish86.exe bench_frames.tcl KANVTEST_DLL (the test host provides the widget)
# Prints name: value lines; windows_frame_ratio is the raw loop's frames per
# second over the widget's, at 400 x 400 (target at most 1.05).

load [lindex $argv 0] Kanvtest
wm geometry . 1000x500+0+0
kanv .w -double true -width 400 -height 400
place .w -x 0 -y 0
update
lassign [kanvtest::frame_ratio .w 20 31] ratio raw widget
puts "windows_raw_fps_400: $raw"
puts "windows_widget_fps_400: $widget"
puts "windows_frame_ratio: $ratio"
exit 0
