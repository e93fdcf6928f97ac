(* The fuzzer's OCaml unit: registers as "kanv_prerr" either a printer that
   takes every message or one that raises, as each input chooses. *)

let use_printer raising =
  if raising then Callback.register "kanv_prerr" (fun (_ : string) -> failwith "printer failed")
  else Callback.register "kanv_prerr" (fun (_ : string) -> ())

let () = Callback.register "kanv_fuzz_use_printer" use_printer
