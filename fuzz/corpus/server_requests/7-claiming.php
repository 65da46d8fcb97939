GET
/System/Blockbout/claiming.php?tag=dev.Lead&vcode=2909

