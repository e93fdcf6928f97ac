# harness.tcl -- the cases of the Tcl-level suite and their tally.
#
#   check::case NAME SCRIPT EXPECTED
#       runs SCRIPT (as the body of a procedure, at global level, after the
#       widgets of the last case are gone) and passes when its result is
#       EXPECTED.  An error fails the case with its message.
#   check::differs NAME WHY SCRIPT {windows EXPECTED linux EXPECTED}
#       the same, for a behaviour that is not the same on both platforms:
#       WHY says why, and each platform's result is checked.
#   check::skip NAME WHY
#       a case that cannot run on this platform, counted as skipped.
#
# Each case starts with no widget, no pending event and an empty event
# list.  The tally is ::check::passed, ::check::failed, ::check::skipped and
# the list ::check::failures of {NAME MESSAGE}.

namespace eval ::check {
    variable passed 0
    variable failed 0
    variable skipped 0
    variable failures {}
}

proc ::check::fresh {} {
    foreach w [winfo children .] { destroy $w }
    update
    set ::kanvtest::events {}
    array unset ::kanvtest::seen
    foreach kind {create display reshape destroy timer} { kanvtest::on $kind {} }
    kanvtest::fail clear
    kanvtest::colour 0 0 0
}

proc ::check::run {name script expected} {
    variable passed
    variable failed
    variable failures
    fresh
    set code [catch {apply [list {} $script]} result]
    if {$code == 1} {
        set message "error: $result"
    } elseif {$result ne $expected} {
        set message "expected {$expected}, got {$result}"
    } else {
        incr passed
        puts "ok      $name"
        return
    }
    incr failed
    lappend failures [list $name $message]
    puts "FAILED  $name: $message"
}

proc ::check::case {name script expected} {
    run $name $script $expected
}

proc ::check::differs {name why script expectations} {
    set platform [kanvtest::platform]
    if {![dict exists $expectations $platform]} {
        error "case $name has no expectation for $platform"
    }
    run "$name ($platform: $why)" $script [dict get $expectations $platform]
}

proc ::check::skip {name why} {
    variable skipped
    incr skipped
    puts "skipped $name: $why"
}

# Waits up to |ms| milliseconds, serving events, until |condition| holds;
# returns whether it did.
proc ::check::wait_for {condition {ms 3000}} {
    set deadline [expr {[clock milliseconds] + $ms}]
    while {![uplevel 1 [list expr $condition]]} {
        if {[clock milliseconds] > $deadline} { return 0 }
        after 5
        update
    }
    return 1
}

# The events of kind |kind| recorded since the case started.
proc ::check::events {{pattern *}} {
    lsearch -all -inline $::kanvtest::events $pattern
}
