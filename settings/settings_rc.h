// Resource and control numbers of the three settings dialogs: output (104),
// conversion (103) and volume (107). Shared by settings/settings_dialogs.rc,
// the settings tables and the dialog code. The program's other resources
// and the main window's controls are numbered in app/resource.h.
// Plain #defines only: windres reads this file too.
#pragma once

// Dialogs.
#define IDD_CONVERSION 103
#define IDD_OUTPUT 104
#define IDD_VOLUME 107

// Help button of the three settings dialogs.
#define IDC_HELP_BUTTON 1092

// Output settings dialog 104.
#define IDC_SECNAME 1001
#define IDC_OUTDIR 1014
#define IDC_TOPNAME 1016
#define IDC_SORT_NUL 1093
#define IDC_SORT_DWN 1094
#define IDC_SORT_UP 1095

// Conversion settings dialog 103. Channel n's box: 1002 for n = 1, else 1016 + n.
#define IDC_CHG_CH01 1002
#define IDC_CHG_CH02 1018
#define IDC_CHG_CH03 1019
#define IDC_CHG_CH04 1020
#define IDC_CHG_CH05 1021
#define IDC_CHG_CH06 1022
#define IDC_CHG_CH07 1023
#define IDC_CHG_CH08 1024
#define IDC_CHG_CH09 1025
#define IDC_CHG_CH10 1026
#define IDC_CHG_CH11 1027
#define IDC_CHG_CH12 1028
#define IDC_CHG_CH13 1029
#define IDC_CHG_CH14 1030
#define IDC_CHG_CH15 1031
#define IDC_CHG_CH16 1032
#define IDC_DIF_TT 1008
#define IDC_DIF_DEL 1009
#define IDC_DIF_MAX 1011
#define IDC_DIF_MIN 1013
#define IDC_DIF_VOL 1015
#define IDC_DIF_CH 1017
#define IDC_ENDTIME 1033
#define IDC_RESTORE 1034
#define IDC_VOLUME_SETTINGS 1035
#define IDC_ENDT_F 1090

// Volume settings dialog 107: per line a check box, its percentage edit and
// the edit's up-down control. From channel 3 on, line n is 1033 + 3n.
#define IDC_VOL_CH01 1036
#define IDC_VOL_CH01V 1037
#define IDC_VOL_SPIN01 1040
#define IDC_VOL_CH02 1038
#define IDC_VOL_CH02V 1039
#define IDC_VOL_SPIN02 1041
#define IDC_VOL_CH03 1042
#define IDC_VOL_CH03V 1043
#define IDC_VOL_SPIN03 1044
#define IDC_VOL_CH04 1045
#define IDC_VOL_CH04V 1046
#define IDC_VOL_SPIN04 1047
#define IDC_VOL_CH05 1048
#define IDC_VOL_CH05V 1049
#define IDC_VOL_SPIN05 1050
#define IDC_VOL_CH06 1051
#define IDC_VOL_CH06V 1052
#define IDC_VOL_SPIN06 1053
#define IDC_VOL_CH07 1054
#define IDC_VOL_CH07V 1055
#define IDC_VOL_SPIN07 1056
#define IDC_VOL_CH08 1057
#define IDC_VOL_CH08V 1058
#define IDC_VOL_SPIN08 1059
#define IDC_VOL_CH09 1060
#define IDC_VOL_CH09V 1061
#define IDC_VOL_SPIN09 1062
#define IDC_VOL_CH10 1063
#define IDC_VOL_CH10V 1064
#define IDC_VOL_SPIN10 1065
#define IDC_VOL_CH11 1066
#define IDC_VOL_CH11V 1067
#define IDC_VOL_SPIN11 1068
#define IDC_VOL_CH12 1069
#define IDC_VOL_CH12V 1070
#define IDC_VOL_SPIN12 1071
#define IDC_VOL_CH13 1072
#define IDC_VOL_CH13V 1073
#define IDC_VOL_SPIN13 1074
#define IDC_VOL_CH14 1075
#define IDC_VOL_CH14V 1076
#define IDC_VOL_SPIN14 1077
#define IDC_VOL_CH15 1078
#define IDC_VOL_CH15V 1079
#define IDC_VOL_SPIN15 1080
#define IDC_VOL_CH16 1081
#define IDC_VOL_CH16V 1082
#define IDC_VOL_SPIN16 1083
#define IDC_VOL_MASTER 1084
#define IDC_VOL_MASTERV 1085
#define IDC_VOL_MASTER_SPIN 1086
#define IDC_VOL_BPH 1087
#define IDC_VOL_MUL 1088
