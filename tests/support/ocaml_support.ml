(* The OCaml side of the C++ tests: the runtime they embed, a printer for
   the library's messages, and calls that catch what the library raises. *)

let messages : string list ref = ref []

let install_printer () = Callback.register "kanv_prerr" (fun s -> messages := s :: !messages)

let install_raising_printer () = Callback.register "kanv_prerr" (fun _ -> failwith "printer failed")

let take_messages () =
  let m = List.rev !messages in
  messages := [];
  Array.of_list m

external report : string -> unit = "kanv_test_report"

external tcl_eval : string -> string = "kanv_test_tcl_eval"

let outcome f x = try f x with Failure m -> "Failure: " ^ m

let () =
  Callback.register "kanv_test_install_printer" install_printer;
  Callback.register "kanv_test_install_raising_printer" install_raising_printer;
  Callback.register "kanv_test_take_messages" take_messages;
  Callback.register "kanv_test_report" (outcome (fun m -> report m; "returned"));
  Callback.register "kanv_test_tcl_eval" (outcome tcl_eval)
