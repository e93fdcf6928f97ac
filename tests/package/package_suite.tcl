# package_suite.tcl -- the Tcl package as a user installs it, in a plain wish
# (Debian's wish8.6, or wish86.exe under Wine) that has never seen the build:
#
#   wish package_suite.tcl PACKAGES_FOLDER ?NM?
#
# PACKAGES_FOLDER is the folder the package was installed under (it holds
# kanv1.5/); it goes on auto_path as a user's Tcl package folder would be.
# With NM (Linux), the library's dynamic symbols are read too.  Ends with
# "N passed, N failed"; exit status 1 after a failure.

lassign $argv packages nm
set packages [file normalize $packages]
lappend auto_path $packages
set passed 0
set failed 0

proc case {name script expected} {
    if {[catch {uplevel #0 $script} result]} { set result "error: $result" }
    if {$result eq $expected} {
        incr ::passed
        puts "ok      $name"
    } else {
        incr ::failed
        puts "FAILED  $name: expected {$expected}, got {$result}"
    }
}

case "package require Kanv gives 1.5" {
    package require Kanv
} 1.5

case "the library comes from the installed folder" {
    set library [lindex [lsearch -inline -index 1 [info loaded] Kanv] 0]
    list [string first $packages/kanv1.5/ [file normalize $library]] [file tail [file dirname $library]]
} {0 kanv1.5}

case "a widget is created, shown and configured" {
    kanv .k -width 60 -height 40
    pack .k
    update
    list [winfo class .k] [winfo ismapped .k] [winfo width .k] [winfo height .k]
} {Kanv 1 60 40}

case "configure rebuilds with a visual option and reads back" {
    .k configure -double true -depth true
    update
    list [.k cget -double] [.k cget -depth] [lindex [.k configure -width] 4]
} {1 1 60}

case "render, makecurrent and swapbuffers run" {
    .k render
    .k makecurrent
    .k swapbuffers
    update
    winfo exists .k
} 1

case "a bad option is the widget's Tcl error" {
    list [catch {.k configure -nosuch 1} message] $message
} {1 {unknown option "-nosuch"}}

case "destroy takes the widget and its command" {
    destroy .k
    update
    list [winfo exists .k] [info commands .k]
} {0 {}}

case "a second widget after the first is gone" {
    kanv .k2 -width 20 -height 20
    pack .k2
    update
    set mapped [winfo ismapped .k2]
    destroy .k2
    set mapped
} 1

case "a safe interpreter is refused with a message" {
    set safe [interp create -safe]
    set library [lindex [lsearch -inline -index 1 [info loaded] Kanv] 0]
    set code [catch {load $library Kanv $safe} message]
    interp delete $safe
    list $code $message
} {1 {Kanv: the package cannot be loaded into a safe interpreter}}

case "a Tk older than 8.6.8 is refused and nothing is created" {
    set child [interp create]
    $child eval {package provide Tk 8.6.7}
    set library [lindex [lsearch -inline -index 1 [info loaded] Kanv] 0]
    set code [catch {load $library Kanv $child} message]
    set after [list [$child eval {info commands kanv}] [$child eval {package provide Kanv}]]
    interp delete $child
    list $code [string match "Kanv 1.5 needs Tk 8.6.8 or later: *" $message] $after
} {1 1 {{} {}}}

if {$nm ne ""} {
    set library [file join $packages kanv1.5 [lindex [glob -tails -directory [file join $packages kanv1.5] *.so] 0]]

    case "the library reaches Tcl and Tk only through their stubs tables" {
        lsearch -all -inline -regexp [split [exec $nm -D --undefined-only $library] \n] {\m(Tcl|Tk|Tkp|TkWin|Tk[A-Z])\w*$}
    } {}

    case "the library's dynamic symbols are the public C interface" {
        set names {}
        foreach line [split [exec $nm -D --defined-only $library] \n] { lappend names [lindex $line end] }
        list [expr {"Kanv_Init" in $names && "Kanv_SafeInit" in $names}] [lsearch -all -inline -not -glob $names Kanv_*]
    } {1 {}}
}

puts "$passed passed, $failed failed"
exit [expr {$failed != 0}]
