Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = &hDF
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(0) As Integer
Dim gsa(3) As Sprite
Const Limit = 46
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gsp.Close
  gs = Mid(Str(((-0 * &hDF) Mod 0)), 1 + Abs(RGB(RGB(Limit And 255, 0, 0) And 255, 0, 0) Mod 4))
  gp = Make(Limit)
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  gs = gs & Str(Surface1.ScrollX)
  Print Str((Abs(gi) + RGB(-40 And 255, 0, 0)))
  For i1 = Abs(Surface1.ScrollX) To (Surface1.ScrollX Mod gi)
    Touch gsa(1)
    Touch gsa(1)
    If Not Not gb Then Exit For
  Next
  Select Case ((Surface1.ScrollX * (16230 * 33906)) + Abs((gi + gi)))
    Case 0, 1
      gsa(-31) = gsp
    Case 2 To 5
      While True
        gd = (Sin((-95 \ (0 Mod &h3F))) / Twice(((gi + 27851) + (20099 * gi))))
        Exit While
      Wend
    Case Else
  End Select
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  gsa(53979) = gsp
  ga(RGB((Twice(gi) + (gi + 1)) And 255, 0, 0)) = ga(Len(Mid(gs, 1 + Abs(gi Mod 4))))
  Do
    While Surface1.KeyTest(Key.Left)
      Touch gsa(0)
      Print Str(Limit)
      Exit While
    Wend
    For i2 = ga((gi \ 3)) To (Twice(5) * Twice(53387)) Step -2
      Do
        ga(gi) = (gi * 67173)
      Loop While gsp Is Nothing
      Print Str(((gi Mod 9) Mod Abs(&h0F)))
      gsa((RGB(-21 And 255, 0, 0) Mod (gi Mod -23))) = gsp
      If gsp Is Nothing Then Exit For
    Next
  Loop While True
  ga(((Abs(gi) Mod (&h4F * gi)) Mod Len(gs & gs))) = Abs((Twice(1) * gi))
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
