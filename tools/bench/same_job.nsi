; The same job as KolvaraSetup -u, for make bench: the four files, the two shortcuts,
; the home page and the product, silently. makensis -DPAYLOADS=dir -DOUTFILE=file [-DNOCOMPRESS]
Unicode true
!ifdef NOCOMPRESS
SetCompress off
!endif
OutFile "${OUTFILE}"
InstallDir "C:\Zentrovia\Kolvara"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "$INSTDIR"
  File "${PAYLOADS}/kolvara.exe"
  File "${PAYLOADS}/refresher.exe"
  File "${PAYLOADS}/unsetup.exe"
  SetOutPath "$INSTDIR\Tools"
  File "${PAYLOADS}/hushbox.exe"
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\Kolvara.lnk" "$INSTDIR\kolvara.exe"
  CreateShortcut "$DESKTOP\Hushbox.lnk" "$INSTDIR\Tools\hushbox.exe"
  ExecShell "open" "https://www.zentrovia.com/"
  Exec '"$INSTDIR\kolvara.exe"'
SectionEnd
