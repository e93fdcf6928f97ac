# run_suite.tcl -- the Windows suite in one wish86.exe:
#   wish86.exe run_suite.tcl KANVTEST_DLL
# Loads the test host, which provides the widget from its own copy of the
# library (with the test seams), runs every case of widget_suite.tcl
# and ends with "N passed, N failed"; the exit status is 1 after a failure.

set here [file dirname [file normalize [info script]]]
if {[catch {
    load [lindex $argv 0] Kanvtest
    source [file join $here harness.tcl]
    source [file join $here widget_suite.tcl]
} message]} {
    puts "the suite stopped: $message"
    puts $::errorInfo
    incr ::check::failed
}
puts "$::check::passed passed, $::check::failed failed, $::check::skipped skipped"
exit [expr {$::check::failed != 0}]
